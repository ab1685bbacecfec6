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

}  // namespace orrindale::office::com
