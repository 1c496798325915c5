#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

#include <type_traits>
#include <utility>

// Calls `handler` with the future's result on `context`'s thread once it is ready, and never once
// `context` is gone: the watcher is its child and goes with it. Qt 6.4's QFuture::then(context, …)
// still posts to a context destroyed in the meantime.
template <typename T, typename Handler> void whenReady(QFuture<T> future, QObject* context, Handler handler)
{
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context,
        [watcher, handler = std::move(handler)]() mutable {
            watcher->deleteLater();
            if constexpr (std::is_void_v<T>)
                handler();
            else
                handler(watcher->result());
        });
    watcher->setFuture(std::move(future));
}
