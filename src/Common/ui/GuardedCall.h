// The guard that every slot, event handler and bus handler runs behind: an exception is shown to the
// user through the prompt and never crosses the event loop.
#pragma once
#include "Common/ui/SpTBXDialogs.h"
#include "platform/QsException.h"
#include <exception>
#include <utility>

// Runs Fn; false when it raised, after the error was shown.
template <class F> bool Guarded(F&& Fn) noexcept
{
    try {
        std::forward<F>(Fn)();
        return true;
    } catch (const Exception& e) {
        ShowGuardedError(e.Message());
    } catch (const std::exception& e) {
        ShowGuardedError(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ShowGuardedError(QStringLiteral("Unknown error"));
    }
    return false;
}

// The same for handlers that belong to a widget or object; the owner only documents the call site.
template <class F> bool Guarded(const QObject* /*Owner*/, F&& Fn) noexcept
{
    return Guarded(std::forward<F>(Fn));
}
