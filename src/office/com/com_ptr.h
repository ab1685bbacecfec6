// Owning pointers to COM interfaces: Release when the owner goes, so no reference leaks on any
// path, exceptions included.
#pragma once

#include <unknwn.h>

#include <memory>

namespace orrindale::office::com {

struct ComRelease {
    void operator()(IUnknown* object) const noexcept {
        if (object) {
            object->Release();
        }
    }
};

template <class Interface>
using ComPtr = std::unique_ptr<Interface, ComRelease>;

// Takes a new reference to an interface held elsewhere.
template <class Interface>
ComPtr<Interface> AddReference(Interface* object) {
    if (object) {
        object->AddRef();
    }
    return ComPtr<Interface>(object);
}

// An interface handed out through a pointer-to-pointer parameter (`out()`), as most COM creation
// functions do, released when the holder goes.
template <class Interface>
class ComRef {
  public:
    ComRef() = default;
    ~ComRef() { ComRelease()(p_); }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    Interface* get() const { return p_; }
    Interface** out() { return &p_; }
    Interface* operator->() const { return p_; }

  private:
    Interface* p_ = nullptr;
};

}  // namespace orrindale::office::com
