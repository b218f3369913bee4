// Windows side: being written.
