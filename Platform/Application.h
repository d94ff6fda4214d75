#pragma once
// The application object: its title, the handler of errors that escape a handler or a tick,
// and message dialogs.

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "Platform/Types.h"

namespace dotlume {

enum class TMsgDlgType : std::uint8_t { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
using enum TMsgDlgType;

enum class TMsgDlgBtn : std::uint8_t { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore };
using enum TMsgDlgBtn;
using TMsgDlgButtons = TSet<TMsgDlgBtn>;

enum class TModalResult : std::uint8_t { mrNone, mrOk, mrCancel, mrAbort, mrRetry, mrIgnore, mrYes, mrNo };
using enum TModalResult;

struct TMessageDlgCall {
    std::string Text;
    TMsgDlgType Type;
    TMsgDlgButtons Buttons;
};

using TMessageDlgHandler = std::function<TModalResult(const TMessageDlgCall&)>;
// Called with an error that escaped a handler or a tick, and its message as the user sees it.
using TErrorHandler = std::function<void(const std::exception& error, const std::string& shownText)>;

class TApplication {
public:
    // The headless records keep this many of the newest entries; the counts go on.
    static constexpr std::size_t kMaxRecorded = 100;

    const std::string& Title() const { return title_; }
    void SetTitle(const std::string& title) { title_ = title; }

    // Headless default: record the error and write it to standard error.
    void SetOnException(TErrorHandler handler) { onException_ = std::move(handler); }
    void HandleException(const std::exception& error);
    // Runs f; an error that escapes it goes to HandleException instead of the caller.
    void Guard(const std::function<void()>& f);
    // Messages of the newest errors the headless default handler recorded, oldest first, and
    // how many it recorded in all.
    const std::vector<std::string>& RecordedErrors() const { return errors_; }
    std::uint64_t RecordedErrorCount() const { return errorCount_; }
    void ClearRecordedErrors()
    {
        errors_.clear();
        errorCount_ = 0;
    }

    // Headless default: record the call and answer mrOk.
    void SetMessageDlgHandler(TMessageDlgHandler handler) { messageDlg_ = std::move(handler); }
    TModalResult ShowMessageDlg(const TMessageDlgCall& call);
    const std::vector<TMessageDlgCall>& RecordedDialogs() const { return dialogs_; }
    std::uint64_t RecordedDialogCount() const { return dialogCount_; }
    void ClearRecordedDialogs()
    {
        dialogs_.clear();
        dialogCount_ = 0;
    }

private:
    std::string title_ = "Dotlume";
    TErrorHandler onException_;
    TMessageDlgHandler messageDlg_;
    std::vector<std::string> errors_;
    std::vector<TMessageDlgCall> dialogs_;
    std::uint64_t errorCount_ = 0;
    std::uint64_t dialogCount_ = 0;
};

// The application of the services in force (Platform/Services.h).
TApplication& Application();

// The text the error box shows: the message with a full stop appended unless it ends in one.
std::string ErrorBoxText(const std::exception& error);

// Shows a message through the application of the services in force.
TModalResult MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons);

} // namespace dotlume
