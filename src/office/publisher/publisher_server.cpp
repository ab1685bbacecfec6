/*
 * Provides an in-process imitation of Publisher's automation objects, with an application at the
 * top, then documents, pages, shapes and text. The application holds one shared AppState, keeps a
 * single active document that starts as a blank Letter page, and replaces it on each Open with a
 * model from the loader. Each page's shapes sit in PageModel as shared ShapeEntry records, and the
 * shape, shape-range and shapes objects all refer to those same records. Ungrouping therefore
 * shows at once through every live reference. Most properties first check the shared quit flag,
 * and document-level objects also check the closed flag, so references held after Quit or Close
 * raise VB-style errors.
 */
#include "office/publisher/publisher_server.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "office/publisher/document_loader.h"
#include "support/program_folder.h"

namespace orrindale::office {

namespace {

using automation::AutomationError;
using automation::DispatchObject;
using automation::ObjectRef;
using automation::Value;
namespace errors = automation::errors;

// Marked noreturn so callers such as PageModel::ungroup can end on a fail call without a return
// statement.
[[noreturn]] void fail(std::string_view description, std::int32_t number) {
    throw AutomationError(std::string(description), number);
}

// VB's answer when the application behind a reference has ended.
constexpr std::string_view kServerGone =
    "The remote server machine does not exist or is unavailable";
constexpr std::string_view kNotAGroup = "This member can only be accessed for a group.";
constexpr std::string_view kShapeGone = "The shape has been ungrouped or deleted.";
constexpr std::string_view kDocumentClosed = "The document has been closed.";

// A new document's page, as Publisher makes it: US Letter, portrait.
constexpr double kBlankWidthPt = 612, kBlankHeightPt = 792;

// Used by members that take no arguments; any argument at all raises error 450.
void noArguments(const DispatchObject::Args& args) {
    if (!args.empty()) {
        fail(errors::kWrongArguments, 450);
    }
}

// 1-based index of a collection of n items.
std::size_t indexArgument(const DispatchObject::Args& args, std::size_t n) {
    // Exactly one argument is allowed; none or two raise 450 before any conversion happens.
    if (args.size() != 1) {
        fail(errors::kWrongArguments, 450);
    }
    const std::int32_t i = automation::toInt32(args[0]);
    // With n = 3, the value 3 yields 2 and the values 0 and 4 raise error 9; with n = 0, every
    // index is out of range.
    if (i < 1 || static_cast<std::size_t>(i) > n) {
        fail(errors::kSubscript, 9);
    }
    return static_cast<std::size_t>(i - 1);
}

// Shared state: every object of one application checks it, so nothing works after Quit.
struct AppState {
    // Not owned: it points at the Clipboard reference handed to ApplicationObject, so that
    // clipboard must outlive every object of the application.
    Clipboard* clipboard = nullptr;
    PublisherOptions options;
    // Set only by Quit and never cleared, so an application cannot be revived.
    bool quit = false;
    void check() const {
        if (quit) {
            fail(kServerGone, 462);
        }
    }
};

class PageModel;

// One shape as the page holds it. Ungrouping replaces a group's entry in the page's list with
// its members; the group's object then refers to nothing.
struct ShapeEntry {
    // The entry owns its shape by value; Copy and every ShapeObject read through this record.
    Shape shape;
    // Set by ungroup. After that, ShapeObject::shape and ShapeRange Copy raise 440 for this entry.
    bool gone = false;
};

// Holds one page's size, its 1-based number and its ordered list of top-level shape entries, and
// performs ungrouping on that list.
class PageModel {
  public:
    // Each shape gets its own shared entry, so objects that point at an entry stay valid while the
    // list is rearranged.
    PageModel(double width, double height, std::vector<Shape> shapes, int number)
        : width_(width), height_(height), number_(number) {
        for (Shape& s : shapes) {
            entries_.push_back(std::make_shared<ShapeEntry>(ShapeEntry{std::move(s)}));
        }
    }
    double width() const { return width_; }
    double height() const { return height_; }
    int number() const { return number_; }
    // Returned by mutable reference: ungroup and the Shapes collection read the live list, not a
    // copy.
    std::vector<std::shared_ptr<ShapeEntry>>& entries() { return entries_; }

    // Finds the group by pointer identity, not by contents, so an entry already removed is never
    // matched again.
    std::vector<std::shared_ptr<ShapeEntry>> ungroup(const std::shared_ptr<ShapeEntry>& group) {
        std::vector<std::shared_ptr<ShapeEntry>> members;
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (*it != group) {
                continue;
            }
            // The children are moved into new entries, and the group's child list is then cleared,
            // so the group keeps nothing.
            for (Shape& child : group->shape.children) {
                members.push_back(std::make_shared<ShapeEntry>(ShapeEntry{std::move(child)}));
            }
            group->gone = true;
            group->shape.children.clear();
            // erase returns the position after the group, and inserting there puts the members
            // where the group stood; for example, A, G(c1, c2), B becomes A, c1, c2, B.
            it = entries_.erase(it);
            entries_.insert(it, members.begin(), members.end());
            return members;
        }
        // Reached when the entry is no longer in this page's list, for example when the same group
        // is ungrouped a second time.
        fail(kShapeGone, 440);
    }

  private:
    double width_, height_;
    int number_;
    std::vector<std::shared_ptr<ShapeEntry>> entries_;
};

// The text is captured when the object is made, so it does not follow later changes to the shape.
class TextRangeObject final : public DispatchObject {
  public:
    explicit TextRangeObject(std::string text) {
        property("Text", [text](const Args&) -> Value { return text; });
    }
};

// Joins every run of every paragraph, with a carriage return between paragraphs only: "Hi" and
// "Yo" give "Hi\rYo", and no paragraphs give an empty string.
std::string paragraphsText(const std::vector<Paragraph>& paragraphs) {
    std::string out;
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        if (i > 0) {
            out += '\r';  // Publisher separates paragraphs with a carriage return
        }
        for (const TextRun& run : paragraphs[i].runs) {
            out += run.text;
        }
    }
    return out;
}

// Like TextRange, it holds a snapshot of the text; each TextRange read makes a new range object.
class TextFrameObject final : public DispatchObject {
  public:
    explicit TextFrameObject(std::string text) {
        property("TextRange", [text](const Args&) -> Value {
            return ObjectRef(std::make_shared<TextRangeObject>(text));
        });
    }
};

// Declared ahead because ShapeObject's Ungroup returns a shape range before ShapeRangeObject is
// defined.
ObjectRef makeShapeRange(std::shared_ptr<AppState> app, std::shared_ptr<PageModel> page,
                         std::vector<std::shared_ptr<ShapeEntry>> entries);

// A group member reached through GroupItems: read-only, it lives inside its group's model.
class ShapeObject final : public DispatchObject {
  public:
    // A shape of the page (entry set) or a member inside a group (path from the entry).
    ShapeObject(std::shared_ptr<AppState> app, std::shared_ptr<PageModel> page,
                std::shared_ptr<ShapeEntry> entry, std::vector<std::size_t> path = {})
        : app_(std::move(app)),
          page_(std::move(page)),
          entry_(std::move(entry)),
          path_(std::move(path)) {
        // Type is the only plain geometry property here that rejects arguments; Left through
        // Rotation ignore any they are given.
        property("Type", [this](const Args& a) -> Value {
            noArguments(a);
            return static_cast<std::int32_t>(shape().type);
        });
        property("Left", [this](const Args&) -> Value { return shape().box.x; });
        property("Top", [this](const Args&) -> Value { return shape().box.y; });
        property("Width", [this](const Args&) -> Value { return shape().box.width; });
        property("Height", [this](const Args&) -> Value { return shape().box.height; });
        property("Rotation", [this](const Args&) -> Value { return shape().rotation; });
        // This uses the same test as TextFrame, so TextFrame raises 440 exactly when HasTextFrame
        // is false.
        property("HasTextFrame", [this](const Args&) -> Value {
            return shape().type == ShapeType::TextBox || !shape().paragraphs.empty();
        });
        property("TextFrame", [this](const Args&) -> Value {
            const Shape& s = shape();
            if (s.type != ShapeType::TextBox && s.paragraphs.empty()) {
                fail("This shape does not have a text frame.", 440);
            }
            return ObjectRef(std::make_shared<TextFrameObject>(paragraphsText(s.paragraphs)));
        });
        // Each member object shares the top-level entry and extends the path by its index, so
        // ungrouping or deleting the outer entry makes the members fail too.
        property("GroupItems", [this](const Args&) -> Value {
            const Shape& s = shape();
            if (s.type != ShapeType::Group) {
                // The same error number and message are used here and in Ungroup for a shape that
                // is not a group.
                fail(kNotAGroup, -2147024809);
            }
            std::vector<Value> items;
            for (std::size_t i = 0; i < s.children.size(); ++i) {
                std::vector<std::size_t> childPath = path_;
                childPath.push_back(i);
                items.emplace_back(
                    ObjectRef(std::make_shared<ShapeObject>(app_, page_, entry_, childPath)));
            }
            return ObjectRef(std::make_shared<ListObject>(std::move(items)));
        });
        // Only a top-level group, with an empty path, can be ungrouped; a group nested inside
        // another group raises the not-a-group error.
        method("Ungroup", [this](const Args& a) -> Value {
            noArguments(a);
            const Shape& s = shape();
            if (s.type != ShapeType::Group || !path_.empty()) {
                fail(kNotAGroup, -2147024809);
            }
            // The returned range holds the new member entries in their original order.
            return makeShapeRange(app_, page_, page_->ungroup(entry_));
        });
    }

    // A plain read-only collection (GroupItems).
    class ListObject final : public DispatchObject {
      public:
        // The list is fixed at creation and, unlike the other collections, checks neither the
        // application nor the document state.
        explicit ListObject(std::vector<Value> items) : items_(std::move(items)) {
            property("Count", [this](const Args&) -> Value {
                return static_cast<std::int32_t>(items_.size());
            });
            property("Item", [this](const Args& a) -> Value {
                return items_[indexArgument(a, items_.size())];
            });
        }
        std::vector<Value> enumerate() override { return items_; }

      private:
        std::vector<Value> items_;
    };

  private:
    // Quit is checked before deletion, so after Quit every shape raises 462 even if its entry is
    // also gone.
    const Shape& shape() const {
        app_->check();
        if (entry_->gone) {
            fail(kShapeGone, 440);
        }
        const Shape* s = &entry_->shape;
        // The path is walked from the entry: {1, 0} means the entry's second child and then that
        // child's first child; at() throws std::out_of_range for an index no longer present.
        for (std::size_t i : path_) {
            s = &s->children.at(i);
        }
        return *s;
    }

    std::shared_ptr<AppState> app_;
    std::shared_ptr<PageModel> page_;
    std::shared_ptr<ShapeEntry> entry_;
    std::vector<std::size_t> path_;
};

// Each call makes a new ShapeObject with an empty path, so two reads of the same Item give
// distinct objects over one entry.
Value shapeValue(const std::shared_ptr<AppState>& app, const std::shared_ptr<PageModel>& page,
                 const std::shared_ptr<ShapeEntry>& entry) {
    return ObjectRef(std::make_shared<ShapeObject>(app, page, entry));
}

// Holds a fixed list of entries taken when the range was made; later ungrouping on the page does
// not change the list, it only marks entries gone.
class ShapeRangeObject final : public DispatchObject {
  public:
    ShapeRangeObject(std::shared_ptr<AppState> app, std::shared_ptr<PageModel> page,
                     std::vector<std::shared_ptr<ShapeEntry>> entries)
        : app_(std::move(app)), page_(std::move(page)), entries_(std::move(entries)) {
        property("Count", [this](const Args&) -> Value {
            app_->check();
            return static_cast<std::int32_t>(entries_.size());
        });
        property("Item", [this](const Args& a) -> Value {
            app_->check();
            return shapeValue(app_, page_, entries_[indexArgument(a, entries_.size())]);
        });
        method("Copy", [this](const Args& a) -> Value {
            noArguments(a);
            app_->check();
            ShapeClip clip;
            clip.pageWidthPt = page_->width();
            clip.pageHeightPt = page_->height();
            // Every entry is checked as the copy is built and before the clipboard is touched, so
            // one gone entry means nothing is copied.
            for (const auto& e : entries_) {
                if (e->gone) {
                    fail(kShapeGone, 440);
                }
                // The clip carries the page size next to the shapes, presumably so that positions
                // can be read against the page.
                clip.shapes.push_back(e->shape);
            }
            // Automation errors pass through unchanged; any other std::exception from the
            // clipboard becomes error 440 with its message appended.
            try {
                app_->clipboard->setShapes(clip);
            } catch (const AutomationError&) {
                throw;
            } catch (const std::exception& e) {
                fail(std::string("The shapes could not be copied to the clipboard: ") + e.what(),
                     440);
            }
            return {};
        });
    }
    std::vector<Value> enumerate() override {
        app_->check();
        std::vector<Value> out;
        for (const auto& e : entries_) {
            out.push_back(shapeValue(app_, page_, e));
        }
        return out;
    }

  private:
    std::shared_ptr<AppState> app_;
    std::shared_ptr<PageModel> page_;
    std::vector<std::shared_ptr<ShapeEntry>> entries_;
};

ObjectRef makeShapeRange(std::shared_ptr<AppState> app, std::shared_ptr<PageModel> page,
                         std::vector<std::shared_ptr<ShapeEntry>> entries) {
    return std::make_shared<ShapeRangeObject>(std::move(app), std::move(page), std::move(entries));
}

// Reads the page's live entry list on every call, so Count, Item and Range reflect ungrouping done
// after this object was made.
class ShapesObject final : public DispatchObject {
  public:
    ShapesObject(std::shared_ptr<AppState> app, std::shared_ptr<PageModel> page)
        : app_(std::move(app)), page_(std::move(page)) {
        property("Count", [this](const Args& a) -> Value {
            noArguments(a);
            app_->check();
            return static_cast<std::int32_t>(page_->entries().size());
        });
        property("Item", [this](const Args& a) -> Value {
            app_->check();
            return shapeValue(app_, page_,
                              page_->entries()[indexArgument(a, page_->entries().size())]);
        });
        // Range with no index: every shape of the page; with one index: that shape.
        property("Range", [this](const Args& a) -> Value {
            app_->check();
            // An omitted first argument and an explicit Empty both select every shape; any other
            // value goes through indexArgument, so two or more arguments raise 450.
            if (a.empty() || automation::isEmpty(a[0])) {
                return makeShapeRange(app_, page_, page_->entries());
            }
            return makeShapeRange(app_, page_,
                                  {page_->entries()[indexArgument(a, page_->entries().size())]});
        });
    }
    // For Each walks the shapes as they were when the walk began.
    std::vector<Value> enumerate() override {
        app_->check();
        std::vector<Value> out;
        for (const auto& e : page_->entries()) {
            out.push_back(shapeValue(app_, page_, e));
        }
        return out;
    }

  private:
    std::shared_ptr<AppState> app_;
    std::shared_ptr<PageModel> page_;
};

// Shared by the document, its pages collection and each page, so a single Close reaches all of
// them; shape-level objects check only the application state.
struct DocumentState {
    std::string fullName;  // empty for the blank document
    bool closed = false;
    // Starts true and is only stored and returned; nothing else here reads it.
    bool twoPageSpread = true;
    // Nothing of a document answers after its application quit or the document was closed.
    void check(const AppState& app) const {
        app.check();
        if (closed) {
            fail(kDocumentClosed, 440);
        }
    }
};

class PageObject final : public DispatchObject {
  public:
    PageObject(std::shared_ptr<AppState> app, std::shared_ptr<DocumentState> document,
               std::shared_ptr<PageModel> page)
        : app_(std::move(app)), document_(std::move(document)), page_(std::move(page)) {
        property("Shapes", [this](const Args& a) -> Value {
            noArguments(a);
            check();
            return ObjectRef(std::make_shared<ShapesObject>(app_, page_));
        });
        property("PageNumber", [this](const Args&) -> Value {
            check();
            return static_cast<std::int32_t>(page_->number());
        });
        property("Width", [this](const Args&) -> Value {
            check();
            return page_->width();
        });
        property("Height", [this](const Args&) -> Value {
            check();
            return page_->height();
        });
    }

  private:
    // Checks quit first (462), then closed (440).
    void check() const { document_->check(*app_); }
    std::shared_ptr<AppState> app_;
    std::shared_ptr<DocumentState> document_;
    std::shared_ptr<PageModel> page_;
};

class PagesObject final : public DispatchObject {
  public:
    PagesObject(std::shared_ptr<AppState> app, std::shared_ptr<DocumentState> document,
                std::vector<Value> pages)
        : app_(std::move(app)), document_(std::move(document)), pages_(std::move(pages)) {
        property("Count", [this](const Args& a) -> Value {
            noArguments(a);
            check();
            return static_cast<std::int32_t>(pages_.size());
        });
        property("Item", [this](const Args& a) -> Value {
            check();
            return pages_[indexArgument(a, pages_.size())];
        });
    }
    std::vector<Value> enumerate() override {
        check();
        return pages_;
    }

  private:
    void check() const { document_->check(*app_); }
    std::shared_ptr<AppState> app_;
    std::shared_ptr<DocumentState> document_;
    std::vector<Value> pages_;
};

class DocumentObject final : public DispatchObject {
  public:
    DocumentObject(std::shared_ptr<AppState> app, std::string fullName, ShapeDocument model)
        : app_(std::move(app)), state_(std::make_shared<DocumentState>()) {
        state_->fullName = std::move(fullName);
        version_ = std::move(model.version);
        std::vector<Value> pages;
        // Pages are numbered from 1 in the model's order; the pre-increment gives the first page
        // 1.
        int number = 0;
        for (ShapeClip& page : model.pages) {
            auto pageModel = std::make_shared<PageModel>(page.pageWidthPt, page.pageHeightPt,
                                                         std::move(page.shapes), ++number);
            pages.emplace_back(ObjectRef(std::make_shared<PageObject>(app_, state_, pageModel)));
        }
        // Built once, so every read of Pages returns the same collection object over the same page
        // objects.
        pages_ = std::make_shared<PagesObject>(app_, state_, std::move(pages));

        property("Pages", [this](const Args& a) -> Value {
            noArguments(a);
            check();
            return ObjectRef(pages_);
        });
        property(
            "ViewTwoPageSpread",
            [this](const Args&) -> Value {
                check();
                return state_->twoPageSpread;
            },
            [this](const Args&, const Value& v) {
                check();
                state_->twoPageSpread = automation::toBool(v);
            });
        property("FullName", [this](const Args&) -> Value {
            check();
            return state_->fullName;
        });
        property("Name", [this](const Args&) -> Value {
            check();
            // A blank document has no path and reports the default name; an opened one reports
            // only the final path component.
            if (state_->fullName.empty()) {
                return std::string("Publication1");
            }
            return std::filesystem::path(state_->fullName).filename().string();
        });
        // For inspection only: the Publisher version that saved the file ("" when unknown).
        property("PublisherVersion", [this](const Args&) -> Value {
            check();
            return version_;
        });
        // check runs first, so closing an already closed document raises 440.
        method("Close", [this](const Args&) -> Value {
            check();
            state_->closed = true;
            return {};
        });
    }
    // Read by ActiveDocument to refuse a document that has been closed.
    bool closed() const { return state_->closed; }

  private:
    void check() const { state_->check(*app_); }
    std::shared_ptr<AppState> app_;
    std::shared_ptr<DocumentState> state_;
    std::shared_ptr<PagesObject> pages_;
    std::string version_;
};

// One empty US Letter page, with no shapes, notes or version.
ShapeDocument blankDocument() {
    ShapeDocument d;
    ShapeClip page;
    page.pageWidthPt = kBlankWidthPt;
    page.pageHeightPt = kBlankHeightPt;
    d.pages.push_back(page);
    return d;
}

class ApplicationObject final : public DispatchObject {
  public:
    ApplicationObject(Clipboard& clipboard, const PublisherOptions& options)
        : app_(std::make_shared<AppState>()) {
        app_->clipboard = &clipboard;
        app_->options = options;
        // Every application starts with a blank, unnamed document as the active one.
        active_ = std::make_shared<DocumentObject>(app_, std::string(), blankDocument());

        property("ActiveDocument", [this](const Args& a) -> Value {
            noArguments(a);
            app_->check();
            // active_ is reset only by Quit, and check already raises 462 then, so in practice
            // this fails only after the active document is closed.
            if (!active_ || active_->closed()) {
                fail("There is no active document.", 440);
            }
            return ObjectRef(active_);
        });
        property("Name", [this](const Args&) -> Value {
            app_->check();
            return std::string("Microsoft Publisher");
        });
        method("Open", [this](const Args& a) -> Value {
            app_->check();
            if (a.empty()) {
                fail(errors::kWrongArguments, 450);
            }
            const std::string path = automation::toText(a[0]);
            // When options.read is set it replaces LoadPublisherDocument entirely; errors it
            // throws are not caught here.
            ShapeDocument model = app_->options.read ? app_->options.read(path)
                                                     : LoadPublisherDocument(path, app_->options);
            // Notes go to the noted callback when there are some and one is set; otherwise each
            // note is printed to stderr as the quoted path, a comma and the note.
            if (!model.notes.empty() && app_->options.noted) {
                app_->options.noted(path, model.notes);
            } else {
                for (const std::string& note : model.notes) {
                    std::fprintf(stderr, "\"%s\", %s\n", path.c_str(), note.c_str());
                }
            }
            // The previous document object is not marked closed, so references obtained from it
            // keep working after Open.
            active_ = std::make_shared<DocumentObject>(app_, path, std::move(model));
            return ObjectRef(active_);
        });
        method("Quit", [this](const Args&) -> Value {
            app_->check();
            // After this every check raises 462, including a second Quit.
            app_->quit = true;
            active_.reset();
            return {};
        });
    }

  private:
    std::shared_ptr<AppState> app_;
    std::shared_ptr<DocumentObject> active_;
};

}  // namespace

namespace {

std::string readerBesideProgram() {
#ifdef _WIN32
    // On Windows the name is built from a wide literal, and the path's UTF-8 bytes are copied into
    // a plain std::string.
    const std::u8string name = (ProgramFolder() / L"orrindale-pubreader.exe").u8string();
    return std::string(name.begin(), name.end());
#else
    return (ProgramFolder() / "orrindale-pubreader").string();
#endif
}

}  // namespace

std::string DefaultReaderPath() {
    // Looked up once: the program does not move while it runs, and every Publisher the
    // transfer creates (one per document in a batch) asks.
    static const std::string path = readerBesideProgram();
    return path;
}

// The options are copied into the shared state, but the clipboard is kept only by pointer.
ObjectRef CreatePublisherApplication(Clipboard& clipboard, const PublisherOptions& options) {
    return std::make_shared<ApplicationObject>(clipboard, options);
}

}  // namespace orrindale::office
