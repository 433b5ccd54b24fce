#pragma once
// The notice board behind the top bar's "观摩" button: a notice text fetched from the
// server, with a built-in fallback. The button is already wired to its handler here.

#include <QObject>

namespace krv {

class NoticeBoard : public QObject {
    Q_OBJECT
public:
    explicit NoticeBoard(QObject* parent = nullptr);

public slots:
    // The behaviour comes with the notice-board work.
    void show_notice();
};

}  // namespace krv
