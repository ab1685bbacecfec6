/*
 * Implements an Excel-like automation model: an Application holds Workbooks, and each Workbook
 * holds Worksheets. Sheets and Workbooks are collection views, made afresh on each request over a
 * Workbook or the Application. Each object registers its properties and methods by name in its
 * constructor, as lambdas capturing `this`, and failures surface as AutomationError with a
 * description and a number. Parents own their children through shared pointers and children point
 * back through weak pointers, so the back references form no cycle. Paste stores the clipboard's
 * shapes on a sheet, and SaveAs unpacks each sheet in turn for excel::saveWorkbook.
 */
#include "office/excel/excel_server.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "office/excel/workbook_model.h"
#include "office/excel/xls_file.h"
#include "office/shape_codec.h"

namespace orrindale::office {

namespace {

using automation::AutomationError;
using automation::DispatchObject;
using automation::ObjectRef;
using automation::Value;
using Args = DispatchObject::Args;

constexpr std::int32_t kApplicationError = 1004;

// Raises the error the automation layer reports to its caller, with `description` as its text and
// `number` as its code.
[[noreturn]] void fail(std::string_view description, std::int32_t number) {
    throw AutomationError(std::string(description), number);
}

void expectNoArguments(const Args& args) {
    if (!args.empty()) {
        fail(automation::errors::kWrongArguments, 450);
    }
}

class Workbook;
class Application;

// A sheet named at creation, holding each paste made to it and the largest page size pasted. It
// reaches its workbook only through a weak pointer, so Activate does nothing once the workbook is
// gone.
class Worksheet final : public DispatchObject, public std::enable_shared_from_this<Worksheet> {
  public:
    Worksheet(std::string name, std::weak_ptr<Workbook> book, Clipboard& clipboard)
        : name_(std::move(name)), book_(std::move(book)), clipboard_(clipboard) {
        property("Name", [this](const Args&) -> Value { return name_; });
        method("Activate", [this](const Args& args) -> Value {
            expectNoArguments(args);
            activate();
            return {};
        });
        method("Paste", [this](const Args& args) -> Value {
            expectNoArguments(args);
            paste();
            return {};
        });
    }

    const std::string& name() const { return name_; }
    // The sheet's model, unpacked into `scratch` (the shapes of every paste, in order).
    const excel::SheetModel& model(excel::SheetModel& scratch) const {
        scratch.name = name_;
        scratch.shapes.clear();
        scratch.pageWidthPt = pageWidthPt_;
        scratch.pageHeightPt = pageHeightPt_;
        for (const Pasted& pasted : pastes_) {
            if (pasted.packed.empty()) {
                scratch.shapes.insert(scratch.shapes.end(), pasted.shapes.begin(),
                                      pasted.shapes.end());
            } else {
                std::optional<ShapeClip> clip = DecodeShapeClip(pasted.packed);
                if (!clip) {
                    continue;  // cannot happen: each packed form was decoded once when pasted
                }
                scratch.shapes.insert(scratch.shapes.end(),
                                      std::make_move_iterator(clip->shapes.begin()),
                                      std::make_move_iterator(clip->shapes.end()));
            }
        }
        return scratch;
    }
    void activate();

  private:
    // What one Paste added. A workbook of thousands of sheets keeps them all until it is saved,
    // so the shapes are kept in their compact binary form; a clip that form cannot carry exactly
    // is kept as it is.
    struct Pasted {
        std::string packed;
        std::vector<Shape> shapes;  // when `packed` is empty
    };

    // A missing or empty clip fails before anything changes, so a failed Paste leaves the page
    // size and the pastes as they were. The page size grows per side: a 595x842 page followed by
    // an 842x595 page gives 842x842.
    void paste() {
        std::optional<ShapeClip> clip = clipboard_.shapes();
        if (!clip || clip->shapes.empty()) {
            fail("Paste method of Worksheet class failed", kApplicationError);
        }
        pageWidthPt_ = std::max(pageWidthPt_, clip->pageWidthPt);
        pageHeightPt_ = std::max(pageHeightPt_, clip->pageHeightPt);
        Pasted pasted;
        // A clip too large for the packed form throws length_error, and it is then kept unpacked.
        try {
            pasted.packed = EncodeShapeClip(*clip);
        } catch (const std::length_error&) {
            pasted.packed.clear();
        }
        if (!pasted.packed.empty()) {
            // The packed form is kept only when decoding it gives back equal shapes, so a save
            // yields the same shapes either way.
            std::optional<ShapeClip> back = DecodeShapeClip(pasted.packed);
            if (!back || back->shapes != clip->shapes) {
                pasted.packed.clear();
            }
        }
        if (pasted.packed.empty()) {
            pasted.shapes = std::move(clip->shapes);
        } else {
            // The string lives until the workbook is saved, so spare capacity left by the encoder
            // is dropped.
            pasted.packed.shrink_to_fit();
        }
        pastes_.push_back(std::move(pasted));
    }

    std::string name_;
    std::vector<Pasted> pastes_;
    double pageWidthPt_ = 0;  // the largest page pasted here
    double pageHeightPt_ = 0;
    std::weak_ptr<Workbook> book_;
    Clipboard& clipboard_;
};

class Sheets;

// A workbook's sheets in order, with the index of the active one. Sheets are only ever added,
// never removed, so once start() has run `active_` stays a valid index.
class Workbook final : public DispatchObject, public std::enable_shared_from_this<Workbook> {
  public:
    Workbook(std::weak_ptr<Application> app, Clipboard& clipboard)
        : app_(std::move(app)), clipboard_(clipboard) {
        // With no argument this returns a new Sheets view; with one it looks up a sheet by 1-based
        // number or by name, as item() does.
        property("Sheets", [this](const Args& args) -> Value {
            if (args.empty()) {
                return sheetsCollection();
            }
            if (args.size() != 1) {
                fail(automation::errors::kWrongArguments, 450);
            }
            return ObjectRef(item(args[0]));
        });
        property("ActiveSheet", [this](const Args& args) -> Value {
            expectNoArguments(args);
            return ObjectRef(sheets_.at(active_));
        });
        method("SaveAs", [this](const Args& args) -> Value {
            // The path must be present and not empty-valued; any further arguments are ignored.
            if (args.empty() || automation::isEmpty(args[0])) {
                fail(automation::errors::kWrongArguments, 450);
            }
            saveAs(automation::toText(args[0]));
            return {};
        });
        method("Close", [this](const Args&) -> Value {
            close();
            return {};
        });
    }

    // Excel's new workbook: one worksheet, "Sheet1".
    void start() { addSheet(); }

    std::shared_ptr<Worksheet> addSheet() {
        // The counter only rises, so start() makes "Sheet1" and the first Add makes "Sheet2". A
        // new sheet also becomes the active one.
        auto sheet = std::make_shared<Worksheet>("Sheet" + std::to_string(nextSheetNumber_++),
                                                 weak_from_this(), clipboard_);
        sheets_.push_back(sheet);
        active_ = sheets_.size() - 1;
        return sheet;
    }

    // A string finds the first sheet whose name matches ignoring ASCII case, so "sheet1" finds
    // "Sheet1". Any other value is converted to a 32-bit integer and used as a 1-based index from
    // 1 to count. Both kinds of miss raise error 9.
    std::shared_ptr<Worksheet> item(const Value& which) const {
        if (const auto* name = std::get_if<std::string>(&which)) {
            for (const auto& sheet : sheets_) {
                if (automation::lowerAscii(sheet->name()) == automation::lowerAscii(*name)) {
                    return sheet;
                }
            }
            fail(automation::errors::kSubscript, 9);
        }
        std::int32_t n = automation::toInt32(which);
        if (n < 1 || static_cast<std::size_t>(n) > sheets_.size()) {
            fail(automation::errors::kSubscript, 9);
        }
        return sheets_[static_cast<std::size_t>(n - 1)];
    }

    std::size_t count() const { return sheets_.size(); }
    const std::vector<std::shared_ptr<Worksheet>>& sheets() const { return sheets_; }

    void setActive(const Worksheet* sheet);

  private:
    ObjectRef sheetsCollection();
    // The callback hands back the same `scratch` each time, so each model is valid only until the
    // next index is asked for. Only SaveError is turned into an automation error, and the workbook
    // stays open afterwards.
    void saveAs(const std::string& path) const {
        try {
            // Sheet by sheet, so only one sheet's model is unpacked at a time.
            excel::SheetModel scratch;
            excel::saveWorkbook(
                sheets_.size(),
                [this, &scratch](std::size_t i) -> const excel::SheetModel& {
                    return sheets_[i]->model(scratch);
                },
                active_, path);
        } catch (const excel::SaveError& e) {
            fail(e.what(), kApplicationError);
        }
    }
    void close();

    std::weak_ptr<Application> app_;
    Clipboard& clipboard_;
    std::vector<std::shared_ptr<Worksheet>> sheets_;
    std::size_t active_ = 0;
    int nextSheetNumber_ = 1;
};

// A view over one workbook's sheets. It holds the workbook by shared pointer, so a script keeping
// the view keeps the workbook alive after Close.
class Sheets final : public DispatchObject {
  public:
    explicit Sheets(std::shared_ptr<Workbook> book) : book_(std::move(book)) {
        property("Count", [this](const Args& args) -> Value {
            expectNoArguments(args);
            return static_cast<std::int32_t>(book_->count());
        });
        property("Item", [this](const Args& args) -> Value {
            if (args.size() != 1) {
                fail(automation::errors::kWrongArguments, 450);
            }
            return ObjectRef(book_->item(args[0]));
        });
        // New sheets go after the last one, so pages keep their order.
        method("Add", [this](const Args& args) -> Value {
            expectNoArguments(args);
            return ObjectRef(book_->addSheet());
        });
    }
    // A snapshot of the sheets at the moment of the call; sheets added later are not in it.
    std::vector<Value> enumerate() override {
        std::vector<Value> out;
        for (const auto& sheet : book_->sheets()) {
            out.emplace_back(ObjectRef(sheet));
        }
        return out;
    }

  private:
    std::shared_ptr<Workbook> book_;
};

ObjectRef Workbook::sheetsCollection() {
    return std::make_shared<Sheets>(shared_from_this());
}

// Owns the open workbooks in the order they were opened and refers to the active one weakly. After
// Quit, Workbooks and ActiveWorkbook fail, while Quit itself can be called again.
class Application final : public DispatchObject, public std::enable_shared_from_this<Application> {
  public:
    explicit Application(Clipboard& clipboard) : clipboard_(clipboard) {
        property("Workbooks", [this](const Args& args) -> Value {
            expectNoArguments(args);
            checkRunning();
            return workbooksCollection();
        });
        property("ActiveWorkbook", [this](const Args& args) -> Value {
            expectNoArguments(args);
            checkRunning();
            if (auto book = active_.lock()) {
                return ObjectRef(book);
            }
            return {};  // Nothing, as Excel answers with no workbook open
        });
        // Ends the application; workbooks not saved are discarded.
        method("Quit", [this](const Args&) -> Value {
            // Only the application's references are dropped: a workbook a script still holds stays
            // usable but is no longer listed.
            books_.clear();
            active_.reset();
            quit_ = true;
            return {};
        });
    }

    // A new workbook opens with one sheet, "Sheet1", and becomes the active workbook.
    std::shared_ptr<Workbook> addWorkbook() {
        auto book = std::make_shared<Workbook>(weak_from_this(), clipboard_);
        book->start();
        books_.push_back(book);
        active_ = book;
        return book;
    }
    // Only a workbook that is still open can become active, so a closed one held by a script is
    // not brought back.
    void activate(const std::shared_ptr<Workbook>& book) {
        if (std::find(books_.begin(), books_.end(), book) != books_.end()) {
            active_ = book;
        }
    }
    // The workbook is erased first, so back() is never the one being removed. If it was active, or
    // the active one is already gone, the last remaining workbook takes its place. With books A,
    // B, C and B active, closing B makes C active; with none left, ActiveWorkbook returns Nothing.
    void remove(const Workbook* book) {
        std::erase_if(books_, [book](const auto& b) { return b.get() == book; });
        if (active_.expired() || active_.lock().get() == book) {
            active_.reset();
            if (!books_.empty()) {
                active_ = books_.back();
            }
        }
    }
    const std::vector<std::shared_ptr<Workbook>>& books() const { return books_; }

  private:
    // Raises the fixed disconnected error once Quit has run.
    void checkRunning() const {
        if (quit_) {
            fail("The object invoked has disconnected from its clients", -2147417848);
        }
    }
    ObjectRef workbooksCollection();

    Clipboard& clipboard_;
    std::vector<std::shared_ptr<Workbook>> books_;
    std::weak_ptr<Workbook> active_;
    bool quit_ = false;
};

// A view over the application's open workbooks. It holds the application by shared pointer, so the
// application lives as long as the view.
class Workbooks final : public DispatchObject {
  public:
    explicit Workbooks(std::shared_ptr<Application> app) : app_(std::move(app)) {
        method("Add", [this](const Args& args) -> Value {
            expectNoArguments(args);
            return ObjectRef(app_->addWorkbook());
        });
        property("Count", [this](const Args& args) -> Value {
            expectNoArguments(args);
            return static_cast<std::int32_t>(app_->books().size());
        });
    }
    std::vector<Value> enumerate() override {
        std::vector<Value> out;
        for (const auto& book : app_->books()) {
            out.emplace_back(ObjectRef(book));
        }
        return out;
    }

  private:
    std::shared_ptr<Application> app_;
};

ObjectRef Application::workbooksCollection() {
    return std::make_shared<Workbooks>(shared_from_this());
}

void Worksheet::activate() {
    if (auto book = book_.lock()) {
        book->setActive(this);
    }
}

// A sheet that is not in this workbook leaves `active_` unchanged, but the workbook is still
// brought to the front.
void Workbook::setActive(const Worksheet* sheet) {
    for (std::size_t i = 0; i < sheets_.size(); ++i) {
        if (sheets_[i].get() == sheet) {
            active_ = i;
        }
    }
    // Activating a sheet brings its workbook to the front too.
    if (auto app = app_.lock()) {
        app->activate(shared_from_this());
    }
}

// Close only removes the workbook from the application's list. Nothing is saved, and a script
// holding the workbook can still use it.
void Workbook::close() {
    if (auto app = app_.lock()) {
        app->remove(this);
    }
}

}  // namespace

// The application starts with no workbook open; Workbooks.Add makes the first one.
automation::ObjectRef CreateExcelApplication(Clipboard& clipboard) {
    return std::make_shared<Application>(clipboard);
}

}  // namespace orrindale::office
