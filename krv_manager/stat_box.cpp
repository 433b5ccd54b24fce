#include "krv_manager/stat_box.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "krv_manager/theme.h"

namespace krv {

namespace {

constexpr const char* CARD_TITLES[StatBox::CARDS] = {"今日盈亏（USC）", "总净值", "浮动盈亏"};

QString value_style(int px, const QString& color) {
    return QStringLiteral(
               "background: transparent; border: none; font-size: %1px; font-weight: bold; color: %2;")
        .arg(px)
        .arg(color);
}

}  // namespace

StatBox::StatBox(QWidget* parent) : QFrame(parent) {
    texts_.fill(QStringLiteral("—"));
    colors_.fill(QString::fromLatin1(FG));
    // The frame itself stays transparent and borderless: only its cards show.
    setFrameShape(QFrame::NoFrame);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(36, 0, 36, 0);
    row->setSpacing(10);
    for (int i = 0; i < CARDS; ++i) {
        auto* card = new QFrame(this);
        card->setObjectName(QStringLiteral("card"));
        card->setStyleSheet(
            QStringLiteral("QFrame#card { background: %1; border: 1px solid %2; border-radius: 10px; }")
                .arg(BG3, BORDER2));
        auto* col = new QVBoxLayout(card);
        col->setContentsMargins(10, 4, 10, 4);
        col->setSpacing(0);

        auto* title = new QLabel(QString::fromUtf8(CARD_TITLES[i]), card);
        title->setAlignment(Qt::AlignCenter);
        title->setStyleSheet(
            QStringLiteral("background: transparent; border: none; font-size: 11px; color: %1;").arg(FG2));

        auto* value = new QLabel(texts_[i], card);
        value->setAlignment(Qt::AlignCenter);
        value->setStyleSheet(value_style(20, colors_[i]));
        vals_[i] = value;

        col->addStretch();
        col->addWidget(title);
        col->addWidget(value);
        col->addStretch();
        row->addWidget(card, 1);
    }
}

int StatBox::value_px(int width) {
    if (width < 380)
        return 16;
    if (width < 480)
        return 18;
    if (width < 620)
        return 20;
    return 22;
}

void StatBox::set_vals(const QString& pnl, const QString& equity, const QString& flt,
                       const QString& pnl_color, const QString& eq_color, const QString& flt_color) {
    texts_ = {pnl, equity, flt};
    colors_ = {pnl_color, eq_color, flt_color};
    apply();
}

void StatBox::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    apply();
}

void StatBox::apply() {
    const int px = value_px(width());
    for (int i = 0; i < CARDS; ++i) {
        vals_[i]->setText(texts_[i]);
        vals_[i]->setStyleSheet(value_style(px, colors_[i]));
    }
}

}  // namespace krv
