/*
 * Tells whether any X11 window carries a given title. It opens its own display connection and
 * walks each child of the root and up to two levels below it. Each window's title is read from
 * _NET_WM_NAME, or else from the old-style name. The connection is closed again afterwards, and
 * with no DISPLAY or no connection the answer is false.
 */
#include "gui/TopLevelWindows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>

namespace lmv::gui {
namespace {

// Returns _NET_WM_NAME read as UTF8_STRING (up to 1024 32-bit units) when present, else the name
// from XFetchName, else an empty string.
std::string WindowTitle(Display* d, Window w) {
    Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(d, w, netName, 0, 1024, False, utf8, &type, &format, &items, &after,
                           &data) == Success &&
        data) {
        title.assign(reinterpret_cast<char*>(data), items);
        XFree(data);
        return title;
    }
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name) {
        title = name;
        XFree(name);
    }
    return title;
}

// Window managers wrap top-level windows in frames; the title sits on the client window,
// one or two levels down.
bool Search(Display* d, Window w, const std::string& title, int depth) {
    if (WindowTitle(d, w) == title) return true;
    if (depth == 0) return false;
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n)) return false;
    bool found = false;
    // Stops at the first match; depth counts the levels still allowed below this window.
    for (unsigned k = 0; k < n && !found; ++k) found = Search(d, children[k], title, depth - 1);
    if (children) XFree(children);
    return found;
}

}  // namespace

bool TopLevelWindowExists(const std::string& title) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return false;
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    Window root = DefaultRootWindow(d);
    Window r, parent, *children = nullptr;
    unsigned n = 0;
    bool found = false;
    if (XQueryTree(d, root, &r, &parent, &children, &n)) {
        // Depth 2 reaches each top-level child, its children and its grandchildren.
        for (unsigned k = 0; k < n && !found; ++k) found = Search(d, children[k], title, 2);
        if (children) XFree(children);
    }
    XCloseDisplay(d);
    return found;
}

}  // namespace lmv::gui
