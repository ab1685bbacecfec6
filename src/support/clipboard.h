// The clipboard service shared by the page transfer's retry routines and the Office servers:
// Publisher's Copy puts shapes on it, Excel's Paste takes them off. In the program it is the
// system clipboard; in tests and on the command line an in-memory one.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/shapes.h"

namespace orrindale {

class Clipboard {
  public:
    virtual ~Clipboard() = default;
    // Empties the clipboard; throws when the clipboard cannot be opened.
    virtual void clear() = 0;
    // Puts shapes on the clipboard (with their plain text for other programs).
    virtual void setShapes(const office::ShapeClip& clip) = 0;
    // The shapes on the clipboard, or nothing when it holds none.
    virtual std::optional<office::ShapeClip> shapes() const = 0;
};

class MemoryClipboard final : public Clipboard {
  public:
    void clear() override { clip_.reset(); }
    void setShapes(const office::ShapeClip& clip) override { clip_ = clip; }
    std::optional<office::ShapeClip> shapes() const override { return clip_; }

  private:
    std::optional<office::ShapeClip> clip_;
};

}  // namespace orrindale
