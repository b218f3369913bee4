// Packed, shareable line lists.
#include "mail/mime/LineList.h"

#include <limits>

namespace lmv::mail {

// Each line goes through Add, so they pack into one block for as long as it may grow.
LineList::LineList(std::initializer_list<std::string_view> lines) {
    for (auto line : lines) Add(line);
}

std::string_view LineList::operator[](std::size_t index) const {
    for (const Segment& s : segments_) {
        // Segments are walked while their counts are subtracted. With segments of 3 and 5 lines,
        // index 4 becomes line first+1 of the second segment. An index past the end gives an empty
        // view.
        if (index < s.count) return s.block->Line(s.first + index);
        index -= s.count;
    }
    return {};
}

LineList::Block& LineList::WritableBlock(std::size_t extraBytes) {
    constexpr std::size_t kLimit = std::numeric_limits<std::uint32_t>::max();
    if (!segments_.empty()) {
        Segment& last = segments_.back();
        Block& block = *last.block;
        // Only a block that no other list sees, and whose end this list holds, may grow.
        if (last.block.use_count() == 1 && last.first + last.count == block.ends.size() &&
            block.bytes.size() + extraBytes <= kLimit)
            return block;
    }
    segments_.push_back({std::make_shared<Block>(), 0, 0});
    return *segments_.back().block;
}

void LineList::Add(std::string_view line) {
    Block& block = WritableBlock(line.size());
    block.bytes.append(line);
    // The ends are cumulative byte offsets, so "ab" and "cde" store 2 and 5.
    block.ends.push_back(static_cast<std::uint32_t>(block.bytes.size()));
    ++segments_.back().count;
    ++size_;
}

void LineList::AddAll(const LineList& other) {
    // The copy is taken because pushing onto segments_ while walking the same vector would break
    // the walk.
    if (&other == this) {
        const LineList copy = other;
        AddAll(copy);
        return;
    }
    for (const Segment& s : other.segments_)
        if (s.count > 0) segments_.push_back(s);
    size_ += other.size_;
}

void LineList::Clear() {
    segments_.clear();
    size_ = 0;
}

void LineList::Reserve(std::size_t lines, std::size_t bytes) {
    Block& block = WritableBlock(bytes);
    block.bytes.reserve(block.bytes.size() + bytes);
    block.ends.reserve(block.ends.size() + lines);
}

std::string LineList::Text() const {
    std::size_t total = 0;
    // Each line counts two extra bytes for CR LF.
    for (auto line : *this) total += line.size() + 2;
    std::string out;
    out.reserve(total);
    for (auto line : *this) {
        out.append(line);
        out.append("\r\n");
    }
    return out;
}

std::vector<std::string> LineList::ToVector() const {
    std::vector<std::string> out;
    out.reserve(size_);
    for (auto line : *this) out.emplace_back(line);
    return out;
}

bool operator==(const LineList& a, const LineList& b) {
    if (a.size() != b.size()) return false;
    auto j = b.begin();
    for (auto line : a) {
        if (line != *j) return false;
        ++j;
    }
    return true;
}

}  // namespace lmv::mail
