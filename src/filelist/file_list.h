// The file list (ListView1's items): an ordered list of texts, each the full path of a source
// document. Duplicates are allowed; there is no sorting. Views watch it through an observer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/file_list_items.h"

namespace orrindale {

class FileList final : public FileListItems {
  public:
    // An item's identity survives moves of other items, so a held reference can be checked.
    using ItemId = std::uint64_t;
    static constexpr ItemId kNoItem = 0;

    class Observer {
      public:
        virtual ~Observer() = default;
        virtual void itemsInserted(int firstPosition, int count) = 0;
        virtual void itemsRemoved(int firstPosition, int count) = 0;
        virtual void itemChanged(int position) = 0;
        virtual void selectionChanged(int position) = 0;  // 0: none
        virtual void ensureVisible(int position) = 0;
    };

    void setObserver(Observer* observer) { observer_ = observer; }

    void Add(const std::string& text);
    int Count() const override { return static_cast<int>(items_.size()); }
    std::string Text(int position) const override;  // 1..Count()
    void SetText(int position, const std::string& text);
    void Remove(int position);
    void Clear();
    int SelectedItem() const;   // the selected position, 0 when none
    void Select(int position);  // 0 clears the selection
    void EnsureVisible(int position);

    ItemId IdAt(int position) const;  // kNoItem when out of range
    int PositionOf(ItemId id) const;  // 0 when the item is gone
    std::vector<std::string> Texts() const;

  private:
    struct Item {
        ItemId id;
        std::string text;
    };
    void checkPosition(int position) const;
    std::vector<Item> items_;
    ItemId selected_ = kNoItem;
    ItemId nextId_ = 1;
    Observer* observer_ = nullptr;
};

}  // namespace orrindale
