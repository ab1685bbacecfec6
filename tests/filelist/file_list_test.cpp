/*
 * Checks FileList as a list of texts addressed by 1-based positions. Additions keep their order
 * and their duplicates, and removal moves later entries up. The selection and item ids follow
 * their item rather than its position. Each change is reported to an attached observer in the
 * order it happens.
 */
#include "filelist/file_list.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace orrindale {
namespace {

using Texts = std::vector<std::string>;

// Adds each text in turn, so position n holds texts[n-1].
FileList ListOf(const Texts& texts) {
    FileList list;
    for (const auto& t : texts) {
        list.Add(t);
    }
    return list;
}

// Positions run from 1 to Count, so here 0 and 4 lie outside 1..3 and must throw
// std::out_of_range.
TEST(FileList, KeepsTheOrderOfAdditionAndAllowsDuplicates) {
    FileList list = ListOf({"/b.pub", "/a.pub", "/b.pub"});
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Texts(), (Texts{"/b.pub", "/a.pub", "/b.pub"}));
    EXPECT_EQ(list.Text(1), "/b.pub");
    EXPECT_THROW(list.Text(0), std::out_of_range);
    EXPECT_THROW(list.Text(4), std::out_of_range);
}

// Item "3" is selected at position 3. Removing position 1 moves it to 2, and the selection follows
// it there. Removing it then leaves 0, meaning no selection.
TEST(FileList, RemoveMovesLaterItemsUpAndSelectionFollowsItsItem) {
    FileList list = ListOf({"1", "2", "3", "4"});
    list.Select(3);
    list.Remove(1);
    EXPECT_EQ(list.Texts(), (Texts{"2", "3", "4"}));
    EXPECT_EQ(list.SelectedItem(), 2);
    list.Remove(2);  // the selected one
    EXPECT_EQ(list.Texts(), (Texts{"2", "4"}));
    EXPECT_EQ(list.SelectedItem(), 0);
}

TEST(FileList, IdsOutliveMovesAndDieWithTheirItem) {
    FileList list = ListOf({"p", "q", "r"});
    const FileList::ItemId r = list.IdAt(3);
    list.Remove(1);
    EXPECT_EQ(list.PositionOf(r), 2);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.PositionOf(r), 0);
    EXPECT_EQ(list.IdAt(1), FileList::kNoItem);
    list.Add("r");
    EXPECT_EQ(list.PositionOf(r), 0);  // a new item with the same text is another item
}

struct RecordingObserver : FileList::Observer {
    std::vector<std::string> events;
    void itemsInserted(int first, int count) override {
        events.push_back("ins " + std::to_string(first) + "+" + std::to_string(count));
    }
    void itemsRemoved(int first, int count) override {
        events.push_back("rem " + std::to_string(first) + "+" + std::to_string(count));
    }
    void itemChanged(int position) override { events.push_back("chg " + std::to_string(position)); }
    void selectionChanged(int position) override {
        events.push_back("sel " + std::to_string(position));
    }
    void ensureVisible(int position) override {
        events.push_back("vis " + std::to_string(position));
    }
};

// Each Add reports an insertion at the new last position. Removing the selected item reports the
// removal before the selection falls to 0. Clearing the one remaining item reports only a removal.
TEST(FileList, TellsItsViewEveryChange) {
    FileList list;
    RecordingObserver view;
    list.setObserver(&view);
    list.Add("a");
    list.Add("b");
    list.SetText(2, "c");
    list.Select(2);
    list.EnsureVisible(1);
    list.Remove(2);
    list.Clear();
    list.Clear();  // an empty list has nothing to report
    EXPECT_EQ(view.events, (Texts{"ins 1+1", "ins 2+1", "chg 2", "sel 2", "vis 1", "rem 2+1",
                                  "sel 0", "rem 1+1"}));
}

}  // namespace
}  // namespace orrindale
