// Scripted doubles of the window-system interfaces: they record what the core shows and answer
// from a script, so no test blocks on a modal dialog.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "support/user_interface.h"

namespace orrindale::test {

// Stands in for the window system's message boxes, pointer, event pump, log and title. Each call
// is recorded in a public field that a test reads afterwards, and questions are answered from a
// queue the test fills beforehand. Hooks let a test act while a box is shown or while events are
// pumped. ScriptedDialogs answers the file, folder and input prompts the same way from three
// queues, and RecordingShell records what was opened or started, or throws when told to fail.
class ScriptedUi : public UserInterface {
  public:
    struct Message {
        std::string text;
        MessageButtons buttons;
        MessageIcon icon;
        std::string caption;
    };

    std::vector<Message> messages;
    std::deque<MessageAnswer> answers;  // for Yes/No boxes, in order
    std::vector<PointerMode> pointerChanges;
    PointerMode mode = PointerMode::Default;
    int processEventsCalls = 0;
    bool ended = false;
    std::function<void()> onProcessEvents;  // simulates input that arrives meanwhile
    std::function<void(const Message&)> onMessage;

    // Kept for readability at the call site: the number of boxes a test expects to see.
    void expectMessages(std::size_t) {}

    // Boxes with only an Ok button return Ok without touching answers. Any other box takes the
    // next queued answer, so answers must be listed in the order the questions are asked. An
    // unscripted question fails the test and is answered No.
    MessageAnswer showMessage(const std::string& text, MessageButtons buttons, MessageIcon icon,
                              const std::string& caption) override {
        messages.push_back({text, buttons, icon, caption});
        if (onMessage) {
            // The hook sees the box after it is recorded and before it is answered, so it can push
            // an answer for this very question.
            onMessage(messages.back());
        }
        if (buttons == MessageButtons::Ok) {
            return MessageAnswer::Ok;
        }
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected question: " << text;
            return MessageAnswer::No;
        }
        MessageAnswer a = answers.front();
        answers.pop_front();
        return a;
    }
    PointerMode pointer() const override { return mode; }
    void setPointer(PointerMode m) override {
        mode = m;
        pointerChanges.push_back(m);
    }
    void processEvents() override {
        ++processEventsCalls;
        if (onProcessEvents) {
            // Calling a copy keeps the running function alive if the hook replaces or clears
            // onProcessEvents itself.
            auto hook = onProcessEvents;
            hook();
        }
    }
    void endProgram() override { ended = true; }
    std::vector<std::string> logged;  // the log's lines
    void log(const std::string& line) override { logged.push_back(line); }
    std::string applicationTitle;  // the last title set
    void setApplicationTitle(const std::string& title) override { applicationTitle = title; }

    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& m : messages) {
            out.push_back(m.text);
        }
        return out;
    }
};

class ScriptedDialogs : public Dialogs {
  public:
    std::deque<std::string> openFilesAnswers;  // "!toolong" throws FileDialogBufferTooSmall
    std::deque<std::string> folderAnswers;
    std::deque<std::string> inputAnswers;
    std::vector<OpenFilesRequest> openFilesRequests;
    struct FolderRequest {
        std::string title, initialFolder;
    };
    std::vector<FolderRequest> folderRequests;
    struct InputRequest {
        std::string prompt, title, defaultAnswer;
    };
    std::vector<InputRequest> inputRequests;

    std::string openFiles(const OpenFilesRequest& request) override {
        openFilesRequests.push_back(request);
        std::string a = next(openFilesAnswers, "file dialog");
        // The sentinel is taken off the queue before the throw, so the next call gets the
        // following answer.
        if (a == "!toolong") {
            throw FileDialogBufferTooSmall();
        }
        return a;
    }
    std::string browseForFolder(const std::string& title, const std::string& initial) override {
        folderRequests.push_back({title, initial});
        return next(folderAnswers, "folder browser");
    }
    std::string inputBox(const std::string& prompt, const std::string& title,
                         const std::string& defaultAnswer) override {
        inputRequests.push_back({prompt, title, defaultAnswer});
        return next(inputAnswers, "input prompt");
    }

  private:
    // An empty queue fails the test without stopping it and answers with an empty string.
    static std::string next(std::deque<std::string>& q, const char* what) {
        if (q.empty()) {
            ADD_FAILURE() << "unexpected " << what;
            return {};
        }
        std::string a = q.front();
        q.pop_front();
        return a;
    }
};

class RecordingShell : public Shell {
  public:
    std::vector<std::string> opened;
    std::vector<std::string> started;
    bool failStart = false;
    bool failOpen = false;  // as when the desktop has no program for the target
    void open(const std::string& target) override {
        // A failing open throws before recording, so opened lists only the targets that succeeded.
        if (failOpen) {
            throw ShellOpenError(target);
        }
        opened.push_back(target);
    }
    void start(const std::string& commandLine) override {
        if (failStart) {
            throw std::runtime_error("File not found");
        }
        started.push_back(commandLine);
    }
};

}  // namespace orrindale::test
