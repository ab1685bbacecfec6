/*
 * Keeps the items in a vector addressed by 1-based positions. Each item carries an id from
 * nextId_, which only grows, so ids are never reused. The selection is held as an id, so it
 * follows its item when other items are removed. After each change the observer, when one is set,
 * is told.
 */
#include "filelist/file_list.h"

#include <algorithm>
#include <stdexcept>

namespace orrindale {

void FileList::checkPosition(int position) const {
    // Position 0 and Count()+1 are rejected; on an empty list every position is.
    if (position < 1 || position > Count()) {
        // The list control's own words for a position outside the list.
        throw std::out_of_range("Index out of bounds");
    }
}

void FileList::Add(const std::string& text) {
    // The first item gets id 1, so kNoItem (0) is never handed out. The new item sits at position
    // Count(), e.g. (3, 1) for a third item.
    items_.push_back({nextId_++, text});
    if (observer_ != nullptr) {
        observer_->itemsInserted(Count(), 1);
    }
}

std::string FileList::Text(int position) const {
    checkPosition(position);
    return items_[static_cast<std::size_t>(position - 1)].text;
}

void FileList::SetText(int position, const std::string& text) {
    checkPosition(position);
    items_[static_cast<std::size_t>(position - 1)].text = text;
    if (observer_ != nullptr) {
        observer_->itemChanged(position);
    }
}

void FileList::Remove(int position) {
    checkPosition(position);
    const auto index = static_cast<std::size_t>(position - 1);
    // The id is compared before the erase, while the index still points at the removed item.
    const bool wasSelected = items_[index].id == selected_;
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
    if (wasSelected) {
        selected_ = kNoItem;
    }
    if (observer_ != nullptr) {
        observer_->itemsRemoved(position, 1);
        if (wasSelected) {
            observer_->selectionChanged(0);
        }
    }
}

void FileList::Clear() {
    const int count = Count();
    const bool hadSelection = selected_ != kNoItem;
    items_.clear();
    selected_ = kNoItem;
    // Clearing an empty list sends no notification at all.
    if (observer_ != nullptr && count > 0) {
        observer_->itemsRemoved(1, count);
        if (hadSelection) {
            observer_->selectionChanged(0);
        }
    }
}

int FileList::SelectedItem() const {
    // A selected id whose item is gone gives 0.
    return PositionOf(selected_);
}

void FileList::Select(int position) {
    // Position 0 clears the selection and still notifies the observer with 0, even when nothing
    // was selected.
    if (position == 0) {
        selected_ = kNoItem;
    } else {
        checkPosition(position);
        selected_ = items_[static_cast<std::size_t>(position - 1)].id;
    }
    if (observer_ != nullptr) {
        observer_->selectionChanged(position);
    }
}

void FileList::EnsureVisible(int position) {
    checkPosition(position);
    if (observer_ != nullptr) {
        observer_->ensureVisible(position);
    }
}

FileList::ItemId FileList::IdAt(int position) const {
    if (position < 1 || position > Count()) {
        return kNoItem;
    }
    return items_[static_cast<std::size_t>(position - 1)].id;
}

int FileList::PositionOf(ItemId id) const {
    if (id == kNoItem) {
        return 0;
    }
    const auto it =
        std::find_if(items_.begin(), items_.end(), [id](const Item& i) { return i.id == id; });
    // Linear search by id. With ids {1, 3, 4} and id 3 selected, the position is 2; after
    // Remove(1) it becomes 1.
    return it == items_.end() ? 0 : static_cast<int>(it - items_.begin()) + 1;
}

std::vector<std::string> FileList::Texts() const {
    std::vector<std::string> texts;
    texts.reserve(items_.size());
    for (const auto& item : items_) {
        texts.push_back(item.text);
    }
    return texts;
}

}  // namespace orrindale
