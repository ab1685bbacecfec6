// A long list of paths held compactly. Each path is kept as the bytes that follow what it shares
// with the path before it, so a folder's documents cost little more than their own names; every
// 16th path is kept whole, so any one is rebuilt in at most 16 steps. A run of a million
// documents then holds its list in tens of megabytes rather than hundreds.
#pragma once

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace orrindale {

class PathList {
  public:
    PathList() = default;
    explicit PathList(const std::vector<std::string>& paths);

    void push_back(std::string_view path);
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // The path at `index` (< size()).
    std::string operator[](std::size_t index) const;
    std::vector<std::string> toVector() const;
    // The bytes the entries take, without what the containers hold in reserve.
    std::size_t heldBytes() const {
        return bytes_.size() + whole_.size() * sizeof(std::size_t) + last_.size();
    }

    // Walks the list in order, rebuilding each path from the one before.
    class const_iterator {
      public:
        using iterator_category = std::input_iterator_tag;
        using value_type = std::string;
        using difference_type = std::ptrdiff_t;
        using pointer = const std::string*;
        using reference = const std::string&;

        const_iterator() = default;
        reference operator*() const { return path_; }
        pointer operator->() const { return &path_; }
        const_iterator& operator++();
        void operator++(int) { ++*this; }
        bool operator==(const const_iterator& other) const { return index_ == other.index_; }

      private:
        friend class PathList;
        const_iterator(const PathList* list, std::size_t index);
        const PathList* list_ = nullptr;
        std::size_t index_ = 0;
        std::size_t offset_ = 0;  // of the entry after path_'s
        std::string path_;
    };
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size_); }

  private:
    static constexpr std::size_t kWholeEvery = 16;
    // Decodes the entry at `offset` onto `path` (the entry before's path) and returns the
    // offset of the next.
    std::size_t decode(std::size_t offset, std::string& path) const;

    // Per path: the length shared with the previous one and the length of the rest, each as
    // a variable-length number, then the rest.
    std::vector<unsigned char> bytes_;
    std::vector<std::size_t> whole_;  // where every 16th path's entry starts
    std::string last_;
    std::size_t size_ = 0;
};

}  // namespace orrindale
