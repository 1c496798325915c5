#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

namespace WhenReadyDetail {

template <typename T, typename Handler> struct Answer {
    using type = std::invoke_result_t<Handler&, T>;
};
template <typename Handler> struct Answer<void, Handler> {
    using type = std::invoke_result_t<Handler&>;
};

} // namespace WhenReadyDetail

// Calls `handler` with the future's result on `context`'s thread once it is ready, and never once
// `context` is gone: the watcher is its child and goes with it. Qt 6.4's QFuture::then(context, …)
// still posts to a context destroyed in the meantime.
//
// The returned future carries what the handler returns, like then()'s: a cancelled future or one
// holding an exception skips the handler and passes that on, an exception the handler throws is
// kept in it, and it is cancelled when `context` goes first. The handler always runs from the
// event loop, even for a future that is already finished.
template <typename T, typename Handler>
QFuture<typename WhenReadyDetail::Answer<T, Handler>::type> whenReady(QFuture<T> future, QObject* context,
                                                                      Handler handler)
{
    using R = typename WhenReadyDetail::Answer<T, Handler>::type;
    // Shared with the connection only so that the slot stays copyable; dropping the last copy
    // unfinished (the watcher went with its context) cancels the answer.
    auto promise = std::make_shared<QPromise<R>>();
    promise->start();
    QFuture<R> answer = promise->future();

    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context,
        [watcher, promise, handler = std::move(handler)]() mutable {
            watcher->deleteLater();
            QFuture<T> done = watcher->future();
            try {
                if (done.isCanceled()) {
                    // Rethrows what the work threw, if it threw.
                    done.waitForFinished();
                    promise->future().cancel();
                } else if constexpr (std::is_void_v<R>) {
                    if constexpr (std::is_void_v<T>)
                        handler();
                    else
                        handler(done.result());
                } else {
                    if constexpr (std::is_void_v<T>)
                        promise->addResult(handler());
                    else
                        promise->addResult(handler(done.result()));
                }
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
    watcher->setFuture(std::move(future));
    return answer;
}
