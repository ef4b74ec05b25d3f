// Work that would hold up the window (a pass over the whole file) runs on a thread
// of its own; its result comes back to the window's thread as a queued call to
// `done`, unless `receiver` is gone by then.
#pragma once

#include <QObject>
#include <QThread>
#include <memory>
#include <optional>
#include <utility>

template <typename T, typename Work, typename Done>
void RunOffThread(QObject* receiver, Work work, Done done) {
    auto result = std::make_shared<std::optional<T>>();
    QThread* thread =
        QThread::create([result, work = std::move(work)]() mutable { result->emplace(work()); });
    QObject::connect(thread, &QThread::finished, receiver,
                     [result, done = std::move(done)]() mutable {
                         if (*result) done(std::move(**result));
                     });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}
