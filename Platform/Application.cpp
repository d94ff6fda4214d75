#include "Platform/Application.h"

#include <cstdio>
#if defined(__GLIBCXX__)
#include <cxxabi.h>
#endif
#include <stdexcept>

#include "Platform/Services.h"

namespace dotlume {

namespace {

// A long headless run must not grow without bound: the oldest entry makes room.
template <typename T>
void Record(std::vector<T>& records, std::uint64_t& count, T entry)
{
    if (records.size() >= TApplication::kMaxRecorded)
        records.erase(records.begin());
    records.push_back(std::move(entry));
    ++count;
}

} // namespace

TApplication& Application() { return CurrentServices().Application(); }

std::string ErrorBoxText(const std::exception& error)
{
    std::string text = error.what();
    if (text.empty() || text.back() != '.')
        text += '.';
    return text;
}

void TApplication::HandleException(const std::exception& error)
{
    const std::string shown = ErrorBoxText(error);
    if (onException_) {
        onException_(error, shown);
        return;
    }
    Record(errors_, errorCount_, std::string(error.what()));
    std::fprintf(stderr, "%s: %s\n", title_.c_str(), shown.c_str());
}

// The forced unwinding of a thread carries no exception object, which UBSan's null check
// reports at the handler that lets it through.
#if defined(__GLIBCXX__)
__attribute__((no_sanitize("null")))
#endif
void TApplication::Guard(const std::function<void()>& f)
{
    try {
        f();
#if defined(__GLIBCXX__)
    } catch (const abi::__forced_unwind&) {
        throw; // a thread ended by its runtime (pthread_exit, pthread_cancel) must go on ending
#endif
    } catch (const std::exception& e) {
        HandleException(e);
    } catch (...) {
        HandleException(std::runtime_error("Unknown error"));
    }
}

TModalResult TApplication::ShowMessageDlg(const TMessageDlgCall& call)
{
    if (messageDlg_)
        return messageDlg_(call);
    Record(dialogs_, dialogCount_, call);
    return mrOk;
}

TModalResult MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons)
{
    return Application().ShowMessageDlg({text, type, buttons});
}

} // namespace dotlume
