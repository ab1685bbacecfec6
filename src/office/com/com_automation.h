// Office applications and other automation servers reached through COM on Windows.
#pragma once

#include <string_view>

#include "base/automation.h"

namespace orrindale::office::com {

// Joins the calling thread to a single-threaded apartment, once per thread. A thread that is
// already in COM (the window's, which Qt initialises for OLE) keeps its apartment.
void EnsureComInitialised();

// CreateObject through COM: the ProgID's CLSID (CLSIDFromProgID), then a new instance's IDispatch
// (CoCreateInstance). Throws AutomationError (number 429) when either step fails.
automation::ObjectRef CreateComObject(std::string_view progId);

// Sends every ProgID that no project server registered to COM.
void InstallComFallback();

}  // namespace orrindale::office::com
