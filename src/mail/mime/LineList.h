// An ordered list of text lines without terminators, packed into shared blocks. Copying a
// list or appending one list to another shares the blocks instead of copying the bytes, so a
// message keeps each attachment's encoded lines once however many enclosing parts list them.
// Blocks are never changed once another list shares them.
//
// Reports no errors of its own; running out of memory throws std::bad_alloc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lmv::mail {

class LineList {
    struct Block {
        std::string bytes;
        std::vector<std::uint32_t> ends;  // end offset of each line in `bytes`
        std::string_view Line(std::size_t i) const {
            const std::uint32_t begin = i == 0 ? 0 : ends[i - 1];
            return std::string_view(bytes).substr(begin, ends[i] - begin);
        }
    };
    struct Segment {
        std::shared_ptr<Block> block;
        std::size_t first = 0;  // first line of the block in this segment
        std::size_t count = 0;
    };

public:
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::string_view;

        const_iterator() = default;
        std::string_view operator*() const {
            const Segment& s = (*segments_)[segment_];
            return s.block->Line(s.first + line_);
        }
        const_iterator& operator++() {
            if (++line_ == (*segments_)[segment_].count) {
                ++segment_;
                line_ = 0;
                SkipEmpty();
            }
            return *this;
        }
        const_iterator operator++(int) {
            auto old = *this;
            ++*this;
            return old;
        }
        bool operator==(const const_iterator& o) const {
            return segment_ == o.segment_ && line_ == o.line_;
        }

    private:
        friend class LineList;
        const_iterator(const std::vector<Segment>* segments, std::size_t segment)
            : segments_(segments), segment_(segment) {
            SkipEmpty();
        }
        // A reserved but still empty block holds no line to stop at.
        void SkipEmpty() {
            while (segment_ < segments_->size() && (*segments_)[segment_].count == 0) ++segment_;
        }
        const std::vector<Segment>* segments_ = nullptr;
        std::size_t segment_ = 0;
        std::size_t line_ = 0;
    };

    LineList() = default;
    LineList(std::initializer_list<std::string_view> lines);

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // The line at `index` (below size()).
    std::string_view operator[](std::size_t index) const;
    const_iterator begin() const { return const_iterator(&segments_, 0); }
    const_iterator end() const { return const_iterator(&segments_, segments_.size()); }

    void Add(std::string_view line);
    // Appends every line of `other`, sharing its storage.
    void AddAll(const LineList& other);
    void Clear();
    // Makes room for `lines` more lines holding `bytes` bytes in all, in one block.
    void Reserve(std::size_t lines, std::size_t bytes);

    // All lines, each followed by CR LF.
    std::string Text() const;
    std::vector<std::string> ToVector() const;

    friend bool operator==(const LineList& a, const LineList& b);

private:
    // The block new lines go into, started afresh when the last one is shared or full.
    Block& WritableBlock(std::size_t extraBytes);

    std::vector<Segment> segments_;
    std::size_t size_ = 0;
};

}  // namespace lmv::mail
