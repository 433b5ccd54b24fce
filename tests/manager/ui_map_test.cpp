// The picture of the visible widgets that an outside driver clicks by: what it lists of
// a window and where, what it leaves out, and that nothing runs without the variable.

#include <memory>

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include "krv_manager/ui_map.h"
#include "standin/wait_until.h"

namespace krv::test {
namespace {

// Waits with the events flowing: the windows show and the timer fires meanwhile.
template <typename Condition>
bool wait_for(Condition done) {
    return wait_until([&] {
        QCoreApplication::processEvents();
        return static_cast<bool>(done());
    });
}

QJsonObject window_titled(const QJsonObject& map, const QString& title) {
    for (const QJsonValue& w : map["windows"].toArray()) {
        if (w.toObject()["title"].toString() == title)
            return w.toObject();
    }
    return {};
}

QStringList texts_of(const QJsonArray& items) {
    QStringList texts;
    for (const QJsonValue& item : items)
        texts << item.toObject()["text"].toString();
    return texts;
}

QRect rect_of(const QJsonValue& value) {
    const QJsonArray r = value.toArray();
    return QRect(r[0].toInt(), r[1].toInt(), r[2].toInt(), r[3].toInt());
}

struct Window {
    QWidget top;
    QPushButton* shown = nullptr;
    QPushButton* hidden = nullptr;
    QTreeWidget* tree = nullptr;
    QLineEdit* password = nullptr;

    Window() {
        top.setWindowTitle(QStringLiteral("主窗口"));
        auto* layout = new QVBoxLayout(&top);
        shown = new QPushButton(QStringLiteral("刷新"));
        hidden = new QPushButton(QStringLiteral("藏起来"));
        tree = new QTreeWidget;
        tree->setHeaderLabels({QStringLiteral("终端"), QStringLiteral("在线")});
        for (const char* n : {"主", "2"}) {
            auto* item = new QTreeWidgetItem(tree, {QString::fromUtf8(n), QStringLiteral("● 在线")});
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(0, Qt::Unchecked);
        }
        layout->addWidget(shown);
        layout->addWidget(hidden);
        layout->addWidget(tree);
        password = new QLineEdit(QStringLiteral("s3cret"));
        password->setEchoMode(QLineEdit::Password);
        layout->addWidget(password);
        hidden->hide();
        top.resize(400, 300);
        top.move(120, 80);
        top.show();
    }
};

TEST(UiMap, ListsTheVisibleButtonsAndRowsOfAWindowWhereTheyAre) {
    Window w;
    ASSERT_TRUE(wait_for([&] { return w.top.isVisible(); }));
    const QJsonObject win = window_titled(ui_map_now(), QStringLiteral("主窗口"));
    ASSERT_FALSE(win.isEmpty());

    const QJsonArray buttons = win["buttons"].toArray();
    ASSERT_EQ(texts_of(buttons), QStringList{QStringLiteral("刷新")}) << "the hidden button is left out";
    const QRect at = rect_of(buttons[0].toObject()["rect"]);
    EXPECT_EQ(at, QRect(w.shown->mapToGlobal(QPoint(0, 0)), w.shown->size()));
    EXPECT_TRUE(buttons[0].toObject()["enabled"].toBool());

    const QJsonArray edits = win["edits"].toArray();
    ASSERT_EQ(edits.size(), 1);
    EXPECT_EQ(edits[0].toObject()["text"].toString(), QString()) << "a password is never written";
    EXPECT_TRUE(edits[0].toObject()["secret"].toBool());
    EXPECT_TRUE(edits[0].toObject()["filled"].toBool());
    EXPECT_EQ(QJsonDocument(win).toJson().indexOf("s3cret"), -1);

    const QJsonArray views = win["views"].toArray();
    ASSERT_EQ(views.size(), 1);
    const QJsonObject tree = views[0].toObject();
    EXPECT_EQ(tree["columns"].toArray(), (QJsonArray{QStringLiteral("终端"), QStringLiteral("在线")}));
    const QJsonArray rows = tree["rows"].toArray();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1].toObject()["texts"].toArray(),
              (QJsonArray{QStringLiteral("2"), QStringLiteral("● 在线")}));
    const QRect row = rect_of(rows[1].toObject()["rect"]);
    const QRect second = w.tree->visualItemRect(w.tree->topLevelItem(1));
    EXPECT_EQ(row, QRect(w.tree->viewport()->mapToGlobal(second.topLeft()), second.size()));
    // The check box lies inside its row, where a click on it lands.
    const QRect check = rect_of(rows[1].toObject()["check"]);
    EXPECT_TRUE(row.contains(check)) << "the check box lies outside its row";
    EXPECT_FALSE(rows[1].toObject()["checked"].toBool());
}

TEST(UiMap, AnOpenDialogAndMenuAreWindowsOfTheirOwn) {
    Window w;
    QDialog dialog(&w.top);
    dialog.setWindowTitle(QStringLiteral("确认"));
    auto* yes = new QPushButton(QStringLiteral("是"), &dialog);
    static_cast<void>(yes);
    dialog.show();
    QMenu menu;
    menu.addAction(QStringLiteral("删除终端"));
    menu.addSeparator();
    menu.addAction(QStringLiteral("详情"));
    menu.popup(QPoint(200, 200));
    ASSERT_TRUE(wait_for([&] { return dialog.isVisible() && menu.isVisible(); }));

    const QJsonObject map = ui_map_now();
    EXPECT_EQ(texts_of(window_titled(map, QStringLiteral("确认"))["buttons"].toArray()),
              QStringList{QStringLiteral("是")});
    EXPECT_EQ(texts_of(window_titled(map, QStringLiteral("主窗口"))["buttons"].toArray()),
              QStringList{QStringLiteral("刷新")})
        << "the dialog's button is told with the dialog, not with the window it opens over";

    QJsonArray actions;
    for (const QJsonValue& v : map["windows"].toArray()) {
        if (v.toObject()["class"].toString() == QStringLiteral("QMenu"))
            actions = v.toObject()["actions"].toArray();
    }
    ASSERT_EQ(texts_of(actions),
              (QStringList{QStringLiteral("删除终端"), QStringLiteral("-"), QStringLiteral("详情")}));
    const QRect entry = rect_of(actions[2].toObject()["rect"]);
    EXPECT_EQ(menu.actionAt(menu.mapFromGlobal(entry.center())), menu.actions()[2]);
    menu.close();
}

TEST(UiMap, ListsTheTabsOfATabBarWhereAClickOpensThem) {
    QWidget top;
    top.setWindowTitle(QStringLiteral("无人值守"));
    auto* layout = new QVBoxLayout(&top);
    auto* tabs = new QTabWidget;
    for (const char* t : {"事件记录", "资源占用", "设置"})
        tabs->addTab(new QWidget, QString::fromUtf8(t));
    tabs->setCurrentIndex(1);
    layout->addWidget(tabs);
    top.resize(400, 300);
    top.show();
    ASSERT_TRUE(wait_for([&] { return top.isVisible(); }));

    const QJsonArray bars = window_titled(ui_map_now(), QStringLiteral("无人值守"))["tab_bars"].toArray();
    ASSERT_EQ(bars.size(), 1);
    const QJsonArray listed = bars[0].toObject()["tabs"].toArray();
    ASSERT_EQ(texts_of(listed),
              (QStringList{QStringLiteral("事件记录"), QStringLiteral("资源占用"), QStringLiteral("设置")}));
    EXPECT_FALSE(listed[0].toObject()["current"].toBool());
    EXPECT_TRUE(listed[1].toObject()["current"].toBool());
    QTabBar* bar = tabs->tabBar();
    const QRect third = rect_of(listed[2].toObject()["rect"]);
    EXPECT_EQ(bar->tabAt(bar->mapFromGlobal(third.center())), 2) << "a click there opens another tab";
}

TEST(UiMap, WritesItsFileOnlyWhenTheVariableNamesOne) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    qunsetenv(UI_MAP_VARIABLE);
    EXPECT_EQ(install_ui_map(), nullptr);

    Window w;
    const QString path = dir.filePath(QStringLiteral("ui.json"));
    qputenv(UI_MAP_VARIABLE, path.toUtf8());
    std::unique_ptr<QTimer> timer(install_ui_map());
    qunsetenv(UI_MAP_VARIABLE);
    ASSERT_NE(timer, nullptr);
    QJsonObject written;
    ASSERT_TRUE(wait_for([&] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        written = QJsonDocument::fromJson(file.readAll()).object();
        return !window_titled(written, QStringLiteral("主窗口")).isEmpty();
    })) << "no picture of the window in "
        << path.toStdString();
    EXPECT_GT(written["time_ms"].toDouble(), 0);
    // Only the finished picture is ever there: no temporary file stays beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("ui.json")});
}

}  // namespace
}  // namespace krv::test
