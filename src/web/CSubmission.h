#pragma once

#include <QString>

#include <functional>

class CWebFrame;
class QLabel;
class QWidget;

// The steps around an application: writing the answer into the item page, and recording the
// click driver's result on the status lines, in today's count and in the history.
class CSubmission
{
public:
    // Opens the settings dialog with the given parent; provided by the window layer.
    using SettingsDialogOpener = std::function<void(QWidget *parent)>;

    CSubmission() = delete;

    // Puts the answer, unchanged, into the page's answer field; a page without one is left
    // as it is.
    static void writeAnswer(CWebFrame *frame, const QString &answer);
    // Count line and tip line; a failure also opens the settings dialog over dialogParent,
    // because the configured button positions missed the page's buttons.
    static void showCounts(bool clearTip, bool success, int successCount, int failCount,
                           QLabel *countLabel, QLabel *tipLabel, QWidget *dialogParent);
    static void saveTodaySuccess(int successCount);
    // One history row; nothing without account, title or address.
    static void recordAttempt(const QString &title, const QString &address, const QString &account,
                              const QString &date, bool success);

    static void setSettingsDialogOpener(SettingsDialogOpener opener);
};
