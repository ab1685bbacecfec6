// The document's own page list, read from Publisher 97 documents written by the project's writer.
#include "office/publisher/page_layout.h"

#include <gtest/gtest.h>

#include <librevenge-stream/librevenge-stream.h>

#include "pubwriter/contents_stream.h"
#include "pubwriter/document.h"
#include "pubwriter/pub_file.h"
#include "test_doubles/temp_folder.h"

namespace orrindale::office {
namespace {

namespace pw = orrindale::pubwriter;

constexpr std::int64_t kInch = pw::kEmuPerInch;

std::uint32_t u32At(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}

// Files saved by Publisher name a hidden page in their document chunk; then only the pages that
// hold something are pages of the document. A page that holds only a table is one of them.
TEST(PageLayout, APageHoldingOnlyATableIsAPage) {
    pw::Document document(8 * kInch, 11 * kInch);
    for (int i = 0; i < 4; ++i) {
        document.addPage();
    }
    document.addTextBox(pw::Parent::page(0), {kInch, kInch, kInch, kInch}, {{"One", {}}});
    document.addTable(pw::Parent::page(1), {kInch, kInch, 2 * kInch, kInch}, 2, 1,
                      {{"a", {}}, {"b", {}}});
    document.addTextBox(pw::Parent::page(2), {kInch, kInch, kInch, kInch}, {{"Three", {}}});
    std::vector<std::uint8_t> contents = pw::buildContentsStream(document);
    // The writer gives the document chunk id 1 and the pages 2 to 5: the empty fourth page
    // becomes the hidden page.
    const std::uint32_t table = u32At(contents, 0x16);
    const std::size_t count = contents[table] | (contents[table + 1] << 8);
    bool named = false;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = table + 2 + 10 * i;
        if (contents[entry + 2] == 1 && contents[entry + 3] == 0) {
            const std::uint32_t chunk = u32At(contents, entry + 6);
            contents[chunk + 8] = 5;
            contents[chunk + 9] = 0;
            named = true;
        }
    }
    ASSERT_TRUE(named);
    test::TempFolder folder;
    const std::string path = folder.path() + "/hidden-page.pub";
    pw::writeCompoundFile(contents, path);

    librevenge::RVNGFileStream file(path.c_str());
    const std::optional<PageLayout> layout = ReadPageLayout(file);
    ASSERT_TRUE(layout.has_value());
    EXPECT_EQ(layout->hasShapes, (std::vector<bool>{true, true, true}));
    EXPECT_FALSE(layout->hiddenPainted.has_value());
}

}  // namespace
}  // namespace orrindale::office
