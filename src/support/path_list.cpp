/*
 * Stores a sequence of paths compactly: each entry is written as the length it shares with the
 * previous path, the length of the rest, and the rest's bytes, while every kWholeEvery-th entry is
 * written whole with its offset kept in whole_. Indexing decodes forward from the nearest whole
 * entry; the iterator decodes one entry per step on top of the last.
 */
#include "support/path_list.h"

#include <algorithm>

namespace orrindale {

namespace {

// Seven bits per byte, lowest first, the high bit marking more to come: 300 is written 0xAC 0x02.
void putNumber(std::vector<unsigned char>& out, std::size_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<unsigned char>(value | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<unsigned char>(value));
}

std::size_t getNumber(const std::vector<unsigned char>& in, std::size_t& offset) {
    std::size_t value = 0;
    for (int shift = 0;; shift += 7) {
        const unsigned char byte = in[offset++];
        value |= static_cast<std::size_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) {
            return value;
        }
    }
}

}  // namespace

PathList::PathList(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        push_back(path);
    }
}

void PathList::push_back(std::string_view path) {
    std::size_t shared = 0;
    // A whole entry keeps shared at 0, so it decodes without its predecessor.
    if (size_ % kWholeEvery == 0) {
        whole_.push_back(bytes_.size());
    } else {
        const std::size_t most = std::min(path.size(), last_.size());
        while (shared < most && path[shared] == last_[shared]) {
            ++shared;
        }
    }
    putNumber(bytes_, shared);
    putNumber(bytes_, path.size() - shared);
    bytes_.insert(bytes_.end(), path.begin() + static_cast<std::ptrdiff_t>(shared), path.end());
    last_.assign(path);
    ++size_;
}

std::size_t PathList::decode(std::size_t offset, std::string& path) const {
    const std::size_t shared = getNumber(bytes_, offset);
    const std::size_t rest = getNumber(bytes_, offset);
    // path must hold the previous entry: its first shared characters are kept and the rest is
    // appended.
    path.resize(shared);
    path.append(reinterpret_cast<const char*>(bytes_.data() + offset), rest);
    return offset + rest;
}

std::string PathList::operator[](std::size_t index) const {
    std::string path;
    std::size_t offset = whole_[index / kWholeEvery];
    for (std::size_t i = index - index % kWholeEvery; i <= index; ++i) {
        offset = decode(offset, path);
    }
    return path;
}

std::vector<std::string> PathList::toVector() const {
    return {begin(), end()};
}

PathList::const_iterator::const_iterator(const PathList* list, std::size_t index)
    : list_(list), index_(index) {
    if (index_ < list_->size_) {
        offset_ = list_->decode(list_->whole_[0], path_);
    }
}

PathList::const_iterator& PathList::const_iterator::operator++() {
    if (++index_ < list_->size_) {
        offset_ = list_->decode(offset_, path_);
    }
    return *this;
}

}  // namespace orrindale
