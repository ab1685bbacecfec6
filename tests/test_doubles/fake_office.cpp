/*
 * Fakes the Publisher and Excel automation servers for the lifetime of a FakeOffice, from scripted
 * documents and options. Each fake object is a RecordedObject: every call is written to the shared
 * CallLog, and calls can be made to fail on demand. Data flows from Publisher to Excel. A document
 * opened from options.documents exposes pages and shapes, and copying a shape range puts text
 * boxes on the shared Clipboard. A sheet's Paste reads their labels back into pasted, and SaveAs
 * records each path with its sheet count in office.saved.
 */
#include "test_doubles/fake_office.h"

#include <fstream>
#include <functional>

namespace orrindale::test {

using automation::AutomationError;
using automation::CallKind;
using automation::lowerAscii;
using automation::toText;

Value RecordedObject::invoke(std::string_view member, CallKind kind, std::vector<Value> args) {
    // Entries read like "Sheet1.Paste" or "Sheet1.Paste(a,b)". A property put adds "=" and only
    // its last argument, which holds the assigned value.
    std::string entry = name_ + "." + std::string(member);
    if (kind == CallKind::PropertyPut) {
        entry += '=';
        entry += toText(args.back());
    } else if (!args.empty()) {
        entry += "(";
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (i > 0) {
                entry += ',';
            }
            entry += toText(args[i]);
        }
        entry += ")";
    }
    // The call is logged before any scripted failure, so failing calls still appear in the log.
    log_->calls.push_back(entry);
    // Rules match on the object's kind, not its name, with ASCII case ignored. For example,
    // "sheet.paste" applies to Sheet1 and Sheet2 alike.
    const std::string rule = lowerAscii(kind_ + "." + std::string(member));
    // Entries in failing make every matching call throw.
    for (const auto& f : log_->failing) {
        if (lowerAscii(f) == rule) {
            throw AutomationError("Scripted failure of " + kind_ + "." + std::string(member));
        }
    }
    for (auto& [f, left] : log_->failuresLeft) {
        // Entries in failuresLeft throw only while their count is above zero, one count per call.
        // With a count of 2, the first two matching calls fail and the third reaches the real
        // handler.
        if (lowerAscii(f) == rule && left > 0) {
            --left;
            throw AutomationError("Scripted failure of " + kind_ + "." + std::string(member));
        }
    }
    // Calls that do not fail go to the properties and methods registered in each constructor.
    return DispatchObject::invoke(member, kind, std::move(args));
}

namespace {

// Turns object references into Values for enumeration results.
std::vector<Value> asValues(const std::vector<ObjectRef>& refs) {
    return std::vector<Value>(refs.begin(), refs.end());
}

// Builds a text box with one paragraph holding one run of the label, which is exactly the shape a
// sheet's Paste reads back.
office::Shape labelShape(const std::string& label) {
    office::Shape s;
    s.type = office::ShapeType::TextBox;
    office::TextRun run;
    run.text = label;
    office::Paragraph paragraph;
    paragraph.runs.push_back(run);
    s.paragraphs.push_back(paragraph);
    return s;
}

// Needed because ShapeObject keeps a pointer to its page.
class PageObject;

class ShapeObject : public RecordedObject {
  public:
    ShapeObject(std::shared_ptr<CallLog> log, std::string name, FakeShape shape, PageObject* page);
    // Public so that the page can read a group's children and a range can read the label.
    FakeShape shape;
};

class PageObject : public RecordedObject {
  public:
    PageObject(std::shared_ptr<CallLog> log, int number, FakePage page, Clipboard& clipboard)
        : RecordedObject(log, "page", "page" + std::to_string(number)), number_(number) {
        for (std::size_t i = 0; i < page.size(); ++i) {
            shapes_.push_back(makeShape(page[i]));
        }
        // Each access builds a new ShapesObject over this page, which reads shapes_ live, so a
        // count taken after Ungroup reflects the change.
        property("Shapes", [this, log, &clipboard](const Args&) -> Value {
            auto shapes = std::make_shared<ShapesObject>(log, number_, this, clipboard);
            return ObjectRef(shapes);
        });
    }
    std::shared_ptr<ShapeObject> makeShape(const FakeShape& s) {
        // Names read "shape<page>.<label>", with "?" for an empty label. For example, label "A" on
        // page 2 gives "shape2.A".
        return std::make_shared<ShapeObject>(
            log_, "shape" + std::to_string(number_) + "." + (s.label.empty() ? "?" : s.label), s,
            this);
    }
    // Replaces the group, at its own position, with new objects for its children, so the order of
    // the other shapes is kept. A pointer not on this page changes nothing.
    void ungroup(ShapeObject* group) {
        for (std::size_t i = 0; i < shapes_.size(); ++i) {
            if (shapes_[i].get() == group) {
                std::vector<std::shared_ptr<ShapeObject>> members;
                for (const FakeShape& child : group->shape.children) {
                    members.push_back(makeShape(child));
                }
                shapes_.erase(shapes_.begin() + static_cast<std::ptrdiff_t>(i));
                shapes_.insert(shapes_.begin() + static_cast<std::ptrdiff_t>(i), members.begin(),
                               members.end());
                return;
            }
        }
    }

    // Kind "shapes". Count and enumeration read the page's current shapes through page_.
    class ShapesObject : public RecordedObject {
      public:
        ShapesObject(std::shared_ptr<CallLog> log, int number, PageObject* page,
                     Clipboard& clipboard)
            : RecordedObject(log, "shapes", "shapes" + std::to_string(number)), page_(page) {
            property("count", [this](const Args&) -> Value {
                return static_cast<std::int32_t>(page_->shapes_.size());
            });
            // The range copies the labels as they are when Range is read; a later Ungroup does not
            // change it.
            property("Range", [this, log, number, &clipboard](const Args&) -> Value {
                auto range = std::make_shared<RangeObject>(log, number, clipboard);
                for (const auto& s : page_->shapes_) {
                    range->labels.push_back(s->shape.label);
                }
                return ObjectRef(range);
            });
        }
        std::vector<Value> enumerate() override {
            log_->calls.push_back(name_ + ".[enumerate]");
            // Logs the enumeration as a call before returning the shapes.
            return asValues({page_->shapes_.begin(), page_->shapes_.end()});
        }

      private:
        PageObject* page_;
    };

    class RangeObject : public RecordedObject {
      public:
        RangeObject(std::shared_ptr<CallLog> log, int number, Clipboard& clipboard)
            : RecordedObject(log, "range", "range" + std::to_string(number)) {
            // Copy replaces the clipboard's content with one text box per label held.
            method("Copy", [this, &clipboard](const Args&) -> Value {
                office::ShapeClip clip;
                for (const auto& l : labels) {
                    clip.shapes.push_back(labelShape(l));
                }
                clipboard.setShapes(clip);
                return {};
            });
        }
        std::vector<std::string> labels;
    };

  private:
    int number_;
    std::vector<std::shared_ptr<ShapeObject>> shapes_;
};

ShapeObject::ShapeObject(std::shared_ptr<CallLog> log, std::string name, FakeShape s,
                         PageObject* page)
    : RecordedObject(std::move(log), "shape", std::move(name)), shape(std::move(s)) {
    // Type reports the FakeShape's number unchanged.
    property("Type", [this](const Args&) -> Value { return std::int32_t{shape.type}; });
    method("Ungroup", [this, page](const Args&) -> Value {
        // Only a shape whose type is 6 can be ungrouped; any other throws, as an automation error
        // would.
        if (shape.type != 6) {
            throw AutomationError("This shape is not a group.");
        }
        page->ungroup(this);
        return {};
    });
}

class DocumentObject : public RecordedObject {
  public:
    DocumentObject(std::shared_ptr<CallLog> log, const FakeDocument& doc, Clipboard& clipboard)
        : RecordedObject(log, "doc", "doc") {
        // Pages are numbered from 1 and built once per document, so every Pages access sees the
        // same page objects.
        for (std::size_t i = 0; i < doc.size(); ++i) {
            pages_.push_back(
                std::make_shared<PageObject>(log, static_cast<int>(i + 1), doc[i], clipboard));
        }
        property(
            "ViewTwoPageSpread", [](const Args&) -> Value { return false; },
            [](const Args&, const Value&) {});
        property("Pages", [this, log](const Args&) -> Value {
            // The collection gets its own copy of the page pointers, which share the same page
            // objects.
            auto pages = std::make_shared<PagesObject>(log, pages_);
            return ObjectRef(pages);
        });
        method("Close", [](const Args&) -> Value { return {}; });
    }

    class PagesObject : public RecordedObject {
      public:
        PagesObject(std::shared_ptr<CallLog> log, std::vector<std::shared_ptr<PageObject>> pages)
            : RecordedObject(log, "pages", "pages"), pages_(std::move(pages)) {
            property("Count", [this](const Args&) -> Value {
                return static_cast<std::int32_t>(pages_.size());
            });
        }
        std::vector<Value> enumerate() override {
            // Logs the enumeration as a call before returning the pages.
            log_->calls.push_back("pages.[enumerate]");
            return asValues({pages_.begin(), pages_.end()});
        }

      private:
        std::vector<std::shared_ptr<PageObject>> pages_;
    };

  private:
    std::vector<std::shared_ptr<PageObject>> pages_;
};

class PublisherObject : public RecordedObject {
  public:
    PublisherObject(std::shared_ptr<CallLog> log, FakeOffice& office, Clipboard& clipboard)
        : RecordedObject(log, "pub", "pub") {
        // An empty document exists from the start, so ActiveDocument is valid before any Open.
        document_ = std::make_shared<DocumentObject>(log, FakeDocument{}, clipboard);
        property("ActiveDocument", [this](const Args&) -> Value { return ObjectRef(document_); });
        method("Open", [this, log, &office, &clipboard](const Args& a) -> Value {
            // The first argument must match a key of options.documents exactly; any other path
            // throws.
            auto it = office.options.documents.find(toText(a.at(0)));
            if (it == office.options.documents.end()) {
                throw AutomationError("Publisher cannot open " + toText(a.at(0)));
            }
            // Each Open builds a new document object, so shapes ungrouped in an earlier opening
            // are back to their scripted form.
            document_ = std::make_shared<DocumentObject>(log, it->second, clipboard);
            return {};
        });
        method("Quit", [](const Args&) -> Value { return {}; });
    }

  private:
    std::shared_ptr<DocumentObject> document_;
};

class SheetObject : public RecordedObject {
  public:
    SheetObject(std::shared_ptr<CallLog> log, int number, Clipboard& clipboard,
                std::function<void(SheetObject*)> activate)
        : RecordedObject(log, "sheet", "Sheet" + std::to_string(number)) {
        // Returns the object's name, e.g. "Sheet1".
        property("Name", [this](const Args&) -> Value { return name_; });
        method("Activate", [this, activate](const Args&) -> Value {
            // The workbook's callback makes this sheet the active one.
            activate(this);
            return {};
        });
        method("Paste", [this, &clipboard](const Args&) -> Value {
            auto clip = clipboard.shapes();
            // Pasting with no shapes on the clipboard throws.
            if (!clip) {
                throw AutomationError("Paste method of Worksheet class failed");
            }
            for (const auto& s : clip->shapes) {
                // Reads the first run of the first paragraph, the form labelShape builds; a shape
                // without these makes at() throw.
                pasted.push_back(s.paragraphs.at(0).runs.at(0).text);
            }
            return {};
        });
    }
    std::vector<std::string> pasted;
};

class WorkbookObject : public RecordedObject {
  public:
    WorkbookObject(std::shared_ptr<CallLog> log, int number, int sheets, Clipboard& clipboard,
                   FakeOffice& office)
        : RecordedObject(log, "book", "book" + std::to_string(number)), clipboard_(clipboard) {
        for (int i = 0; i < sheets; ++i) {
            addSheet();
        }
        // The first sheet starts active, or none when the workbook has no sheets.
        active_ = sheets_.empty() ? nullptr : sheets_.front().get();
        property("sheets", [this, log, number](const Args& a) -> Value {
            if (!a.empty()) {
                std::int32_t n = automation::toInt32(a[0]);
                // sheets(n) is 1-based. For example, with 3 sheets, n = 0 or n = 4 throws the
                // subscript error with code 9.
                if (n < 1 || n > static_cast<std::int32_t>(sheets_.size())) {
                    throw AutomationError(std::string(automation::errors::kSubscript), 9);
                }
                return ObjectRef(sheets_[static_cast<std::size_t>(n - 1)]);
            }
            // Without an argument it returns a collection that reads this workbook's sheets.
            auto collection = std::make_shared<SheetsObject>(log, number, this);
            return ObjectRef(collection);
        });
        property("Activesheet", [this](const Args&) -> Value {
            for (const auto& s : sheets_) {
                if (s.get() == active_) {
                    return ObjectRef(s);
                }
            }
            // Gives an empty value when no sheet is active.
            return {};
        });
        method("SaveAs", [this, &office](const Args& a) -> Value {
            const std::string path = toText(a.at(0));
            // The file is written only when writeSavedFiles is set; a failed flush throws as if
            // the path could not be accessed.
            if (office.options.writeSavedFiles) {
                std::ofstream file(path, std::ios::binary | std::ios::trunc);
                file << "workbook of " << sheets_.size() << " sheets";
                if (!file.flush()) {
                    throw AutomationError("Cannot access '" + path + "'.");
                }
            }
            // Records the sheet count per path; saving the same path again overwrites the entry.
            office.saved[path] = static_cast<int>(sheets_.size());
            return {};
        });
        method("Close", [](const Args&) -> Value { return {}; });
    }
    std::shared_ptr<SheetObject> addSheet() {
        auto sheet =
            std::make_shared<SheetObject>(log_, static_cast<int>(sheets_.size() + 1), clipboard_,
                                          [this](SheetObject* s) { active_ = s; });
        sheets_.push_back(sheet);
        return sheet;
    }

    class SheetsObject : public RecordedObject {
      public:
        SheetsObject(std::shared_ptr<CallLog> log, int number, WorkbookObject* book)
            : RecordedObject(log, "sheets", "sheets" + std::to_string(number)) {
            // The collection keeps the workbook's raw pointer, so count reads the sheets live.
            property("count", [book](const Args&) -> Value {
                return static_cast<std::int32_t>(book->sheets_.size());
            });
            method("add", [book](const Args&) -> Value {
                auto s = book->addSheet();
                // An added sheet becomes the active one and is returned to the caller.
                book->active_ = s.get();
                return ObjectRef(s);
            });
        }
    };

    std::vector<std::shared_ptr<SheetObject>> sheets_;
    // Points to one of the objects in sheets_, or is null when no sheet exists.
    SheetObject* active_ = nullptr;

  private:
    // Kept so that sheets added after construction share the same clipboard.
    Clipboard& clipboard_;
};

class ExcelObject : public RecordedObject {
  public:
    ExcelObject(std::shared_ptr<CallLog> log, FakeOffice& office, Clipboard& clipboard)
        : RecordedObject(log, "xl", "xl") {
        property("Workbooks", [this, log, &office, &clipboard](const Args&) -> Value {
            // Each access builds a new collection, while the active workbook and count stay on
            // this object.
            auto books = std::make_shared<BooksObject>(log, this, office, clipboard);
            return ObjectRef(books);
        });
        property("Activeworkbook",
                 [this](const Args&) -> Value { return active_ ? ObjectRef(active_) : Value{}; });
        method("Quit", [](const Args&) -> Value { return {}; });
    }

    class BooksObject : public RecordedObject {
      public:
        BooksObject(std::shared_ptr<CallLog> log, ExcelObject* xl, FakeOffice& office,
                    Clipboard& clipboard)
            : RecordedObject(log, "books", "books") {
            method("add", [xl, log, &office, &clipboard](const Args&) -> Value {
                // The count goes up before use, so workbooks are named book1, book2 and so on.
                // Each new workbook starts with options.sheetsInNewWorkbook sheets and becomes the
                // active one.
                xl->active_ = std::make_shared<WorkbookObject>(
                    log, ++xl->books_, office.options.sheetsInNewWorkbook, clipboard, office);
                return ObjectRef(xl->active_);
            });
        }
    };

    std::shared_ptr<WorkbookObject> active_;
    int books_ = 0;
};

}  // namespace

FakeOffice::FakeOffice(Clipboard& clipboard, FakeOfficeOptions opts)
    : log(std::make_shared<CallLog>()), options(std::move(opts)), clipboard_(clipboard) {
    publisher_ =
        std::make_unique<automation::ScopedServer>("Publisher.Application", [this]() -> ObjectRef {
            // A missing program gives a null object, and such attempts are not counted as
            // instances.
            if (!options.publisherInstalled) {
                return nullptr;
            }
            ++publisherInstances;
            // Each creation builds a new application object and bumps publisherInstances, so tests
            // can count how often the server was started.
            return std::make_shared<PublisherObject>(log, *this, clipboard_);
        });
    excel_ = std::make_unique<automation::ScopedServer>("Excel.Application", [this]() -> ObjectRef {
        if (!options.excelInstalled) {
            return nullptr;
        }
        // Counted in excelInstances only when the fake Excel is installed.
        ++excelInstances;
        return std::make_shared<ExcelObject>(log, *this, clipboard_);
    });
}

FakeOffice::~FakeOffice() = default;

}  // namespace orrindale::test
