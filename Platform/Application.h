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
    const std::string& Title() const { return title_; }
    void SetTitle(const std::string& title) { title_ = title; }

    // Headless default: record the error and write it to standard error.
    void SetOnException(TErrorHandler handler) { onException_ = std::move(handler); }
    void HandleException(const std::exception& error);
    // Runs f; an error that escapes it goes to HandleException instead of the caller.
    void Guard(const std::function<void()>& f);
    // Messages of the errors the headless default handler recorded.
    const std::vector<std::string>& RecordedErrors() const { return errors_; }
    void ClearRecordedErrors() { errors_.clear(); }

    // Headless default: record the call and answer mrOk.
    void SetMessageDlgHandler(TMessageDlgHandler handler) { messageDlg_ = std::move(handler); }
    TModalResult ShowMessageDlg(const TMessageDlgCall& call);
    const std::vector<TMessageDlgCall>& RecordedDialogs() const { return dialogs_; }
    void ClearRecordedDialogs() { dialogs_.clear(); }

private:
    std::string title_ = "Dotlume";
    TErrorHandler onException_;
    TMessageDlgHandler messageDlg_;
    std::vector<std::string> errors_;
    std::vector<TMessageDlgCall> dialogs_;
};

// The application of the services in force (Platform/Services.h).
TApplication& Application();

// The text the error box shows: the message with a full stop appended unless it ends in one.
std::string ErrorBoxText(const std::exception& error);

// Shows a message through the application of the services in force.
TModalResult MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons);

} // namespace dotlume
