#include "krv_manager/ui_map.h"

#include <algorithm>
#include <cstdio>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QStyleOptionViewItem>
#include <QTabBar>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace krv {

namespace {

// Long texts (a notice, a log view) are cut here: the driver matches their beginnings.
constexpr qsizetype TEXT_LIMIT = 4000;

QJsonArray rect_json(const QRect& r) {
    return QJsonArray{r.x(), r.y(), r.width(), r.height()};
}

QRect global_rect(const QWidget* w, const QRect& local) {
    return QRect(w->mapToGlobal(local.topLeft()), local.size());
}

QRect global_rect(const QWidget* w) {
    return global_rect(w, w->rect());
}

// The Qt class a widget is or derives from: the driver knows widgets by Qt's names,
// whatever class of the console's own they are.
QString qt_kind(const QObject* o) {
    const QMetaObject* m = o->metaObject();
    while (m != nullptr && m->className()[0] != 'Q')
        m = m->superClass();
    return m != nullptr ? QString::fromLatin1(m->className()) : QString();
}

// Shown and not wholly scrolled or clipped away by its parents.
bool on_screen(const QWidget* w) {
    return w->isVisible() && !w->visibleRegion().isEmpty();
}

QJsonObject button_json(const QAbstractButton* b) {
    return QJsonObject{{"kind", qt_kind(b)},
                       {"text", b->text()},
                       {"name", b->objectName()},
                       {"rect", rect_json(global_rect(b))},
                       {"enabled", b->isEnabled()},
                       {"checkable", b->isCheckable()},
                       {"checked", b->isChecked()}};
}

QJsonObject spin_json(const QAbstractSpinBox* s) {
    QStyleOptionSpinBox option;
    option.initFrom(s);
    option.buttonSymbols = s->buttonSymbols();
    option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    option.frame = s->hasFrame();
    const auto part = [&](QStyle::SubControl control) {
        option.subControls = control;
        return rect_json(global_rect(s, s->style()->subControlRect(QStyle::CC_SpinBox, &option, control, s)));
    };
    return QJsonObject{{"kind", qt_kind(s)},
                       {"text", s->text()},
                       {"name", s->objectName()},
                       {"rect", rect_json(global_rect(s))},
                       {"enabled", s->isEnabled()},
                       {"up", part(QStyle::SC_SpinBoxUp)},
                       {"down", part(QStyle::SC_SpinBoxDown)}};
}

QJsonArray header_json(const QHeaderView* header, const QAbstractItemModel* model) {
    QJsonArray texts;
    for (int c = 0; c < model->columnCount(); ++c)
        texts.append(model->headerData(c, header->orientation()).toString());
    return texts;
}

QJsonObject tree_json(const QTreeWidget* tree) {
    const QWidget* viewport = tree->viewport();
    QJsonArray rows;
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it != nullptr; ++it) {
        const QTreeWidgetItem* item = *it;
        const QRect local = tree->visualItemRect(item);
        if (item->isHidden() || !local.intersects(viewport->rect()))
            continue;
        QJsonArray texts;
        for (int c = 0; c < tree->columnCount(); ++c)
            texts.append(item->text(c));
        QJsonObject row{{"texts", texts}, {"rect", rect_json(global_rect(viewport, local))}};
        if (item->flags() & Qt::ItemIsUserCheckable) {
            // Where the first column's check box is drawn, for a click that checks it.
            // The first column less the branch indentation in front of the row.
            const int section = tree->header()->sectionViewportPosition(0);
            QRect cell = local;
            cell.setLeft(std::max(local.left(), section));
            cell.setRight(section + tree->header()->sectionSize(0) - 1);
            QStyleOptionViewItem option;
            option.initFrom(tree);
            option.rect = cell;
            option.features = QStyleOptionViewItem::HasCheckIndicator;
            const QRect box =
                tree->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, tree);
            row.insert("checked", item->checkState(0) == Qt::Checked);
            row.insert("check", rect_json(global_rect(viewport, box)));
        }
        rows.append(row);
    }
    return QJsonObject{{"kind", QStringLiteral("tree")},
                       {"name", tree->objectName()},
                       {"rect", rect_json(global_rect(tree))},
                       {"columns", header_json(tree->header(), tree->model())},
                       {"rows", rows}};
}

// A cell's text: its item's, else the texts of the buttons and labels its widget holds.
QString cell_text(const QTableWidget* table, int r, int c) {
    if (const QTableWidgetItem* item = table->item(r, c))
        return item->text();
    const QWidget* w = table->cellWidget(r, c);
    if (w == nullptr)
        return QString();
    QStringList parts;
    for (const QAbstractButton* b : w->findChildren<QAbstractButton*>())
        parts << b->text();
    for (const QLabel* l : w->findChildren<QLabel*>())
        parts << l->text();
    if (const auto* b = qobject_cast<const QAbstractButton*>(w))
        parts << b->text();
    return parts.join(QLatin1Char(' '));
}

QJsonObject table_json(const QTableWidget* table) {
    const QWidget* viewport = table->viewport();
    QJsonArray rows;
    for (int r = 0; r < table->rowCount(); ++r) {
        if (table->isRowHidden(r) || table->columnCount() == 0)
            continue;
        const QRect first = table->visualRect(table->model()->index(r, 0));
        const QRect last = table->visualRect(table->model()->index(r, table->columnCount() - 1));
        const QRect local = first.united(last);
        if (!local.intersects(viewport->rect()))
            continue;
        QJsonArray texts;
        for (int c = 0; c < table->columnCount(); ++c)
            texts.append(cell_text(table, r, c));
        rows.append(QJsonObject{{"texts", texts}, {"rect", rect_json(global_rect(viewport, local))}});
    }
    return QJsonObject{{"kind", QStringLiteral("table")},
                       {"name", table->objectName()},
                       {"rect", rect_json(global_rect(table))},
                       {"columns", header_json(table->horizontalHeader(), table->model())},
                       {"rows", rows}};
}

// A tab bar's tabs, each with the place of its tab for a click that opens it.
QJsonObject tab_bar_json(const QTabBar* bar) {
    QJsonArray tabs;
    for (int i = 0; i < bar->count(); ++i) {
        if (!bar->isTabVisible(i))
            continue;
        tabs.append(QJsonObject{{"text", bar->tabText(i)},
                                {"rect", rect_json(global_rect(bar, bar->tabRect(i)))},
                                {"enabled", bar->isTabEnabled(i)},
                                {"current", i == bar->currentIndex()}});
    }
    return QJsonObject{{"name", bar->objectName()}, {"rect", rect_json(global_rect(bar))}, {"tabs", tabs}};
}

QJsonArray menu_json(const QMenu* menu) {
    QJsonArray actions;
    for (QAction* a : menu->actions()) {
        if (!a->isVisible())
            continue;
        actions.append(QJsonObject{{"text", a->isSeparator() ? QStringLiteral("-") : a->text()},
                                   {"rect", rect_json(global_rect(menu, menu->actionGeometry(a)))},
                                   {"enabled", a->isEnabled()},
                                   {"checked", a->isChecked()}});
    }
    return actions;
}

QJsonObject window_json(QWidget* top) {
    QJsonObject out{{"class", QString::fromLatin1(top->metaObject()->className())},
                    {"name", top->objectName()},
                    {"title", top->windowTitle()},
                    {"rect", rect_json(top->frameGeometry())},
                    {"client", rect_json(global_rect(top))},
                    {"active", top->isActiveWindow()},
                    {"modal", top->isModal()},
                    {"minimized", top->isMinimized()}};
    if (const auto* menu = qobject_cast<const QMenu*>(top))
        out.insert("actions", menu_json(menu));
    if (const auto* box = qobject_cast<const QMessageBox*>(top)) {
        out.insert("text", box->text());
        out.insert("informative", box->informativeText());
    }
    if (const auto* main = qobject_cast<const QMainWindow*>(top)) {
        if (const QStatusBar* bar = main->findChild<QStatusBar*>())
            out.insert("status", bar->currentMessage());
    }

    QJsonArray buttons, edits, labels, texts, views, tab_bars;
    for (QWidget* c : top->findChildren<QWidget*>()) {
        // Dialogs are children of the window they open over, yet windows of their own.
        if (c->window() != top || !on_screen(c))
            continue;
        if (const auto* b = qobject_cast<const QAbstractButton*>(c)) {
            buttons.append(button_json(b));
        } else if (const auto* s = qobject_cast<const QAbstractSpinBox*>(c)) {
            edits.append(spin_json(s));
        } else if (const auto* e = qobject_cast<const QLineEdit*>(c)) {
            // A spin box's or combo box's own editor is told with its box.
            if (qobject_cast<QAbstractSpinBox*>(e->parentWidget()) == nullptr &&
                qobject_cast<QComboBox*>(e->parentWidget()) == nullptr) {
                // A password box tells that it holds something, never what.
                const bool secret = e->echoMode() != QLineEdit::Normal;
                edits.append(QJsonObject{{"kind", QStringLiteral("QLineEdit")},
                                         {"text", secret ? QString() : e->text()},
                                         {"secret", secret},
                                         {"filled", !e->text().isEmpty()},
                                         {"name", e->objectName()},
                                         {"rect", rect_json(global_rect(e))},
                                         {"enabled", e->isEnabled()}});
            }
        } else if (const auto* l = qobject_cast<const QLabel*>(c)) {
            if (!l->text().isEmpty())
                labels.append(QJsonObject{{"text", l->text().left(TEXT_LIMIT)},
                                          {"name", l->objectName()},
                                          {"rect", rect_json(global_rect(l))}});
        } else if (const auto* te = qobject_cast<const QTextEdit*>(c)) {
            texts.append(QJsonObject{{"text", te->toPlainText().left(TEXT_LIMIT)},
                                     {"name", te->objectName()},
                                     {"rect", rect_json(global_rect(te))}});
        } else if (const auto* pe = qobject_cast<const QPlainTextEdit*>(c)) {
            texts.append(QJsonObject{{"text", pe->toPlainText().left(TEXT_LIMIT)},
                                     {"name", pe->objectName()},
                                     {"rect", rect_json(global_rect(pe))}});
        } else if (const auto* tree = qobject_cast<const QTreeWidget*>(c)) {
            views.append(tree_json(tree));
        } else if (const auto* table = qobject_cast<const QTableWidget*>(c)) {
            views.append(table_json(table));
        } else if (const auto* bar = qobject_cast<const QTabBar*>(c)) {
            tab_bars.append(tab_bar_json(bar));
        }
    }
    out.insert("buttons", buttons);
    out.insert("edits", edits);
    out.insert("labels", labels);
    out.insert("texts", texts);
    out.insert("views", views);
    out.insert("tab_bars", tab_bars);
    return out;
}

}  // namespace

QJsonObject ui_map_now() {
    QJsonArray windows;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible())
            windows.append(window_json(top));
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    return QJsonObject{{"time_ms", QDateTime::currentMSecsSinceEpoch()},
                       {"dpr", screen != nullptr ? screen->devicePixelRatio() : 1.0},
                       {"windows", windows}};
}

QTimer* install_ui_map() {
    const QString path = qEnvironmentVariable(UI_MAP_VARIABLE);
    if (path.isEmpty())
        return nullptr;
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [path, warned = false]() mutable {
        QSaveFile file(path);
        const bool saved = file.open(QIODevice::WriteOnly) &&
                           file.write(QJsonDocument(ui_map_now()).toJson(QJsonDocument::Compact)) >= 0 &&
                           file.commit();
        // The driver that asked for the map sees it go stale; this says why, once.
        if (!saved && !warned) {
            std::fprintf(stderr, "krv_manager: cannot write the UI map %s: %s\n", qPrintable(path),
                         qPrintable(file.errorString()));
            warned = true;
        }
    });
    timer->start(UI_MAP_INTERVAL_MS);
    return timer;
}

}  // namespace krv
