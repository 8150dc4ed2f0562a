#pragma once

// settings
#include "settings/linesettingsview.h"
#include "settings/settingsfile.h"

// Qt
#include <QObject>
#include <QString>

namespace qv
{

// Start-up (load), closing (unload), Comm Default and the refused flow-control list. It sees the window only
// through its view (LineSettingsView).
class LineSettings : public QObject
{
    Q_OBJECT
public:
    explicit LineSettings(LineSettingsView view);

    void Form_Load();
    void Form_Unload();
    void cmdCommDefault_Click();
    void Combo6_GotFocus();

protected:
    // Keeps mouse, wheel and keys from opening or changing the flow-control list.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Start-up from the data folder to the read-back of Check1; false sends it to the fallback.
    [[nodiscard]] bool loadSaved();
    // Why the data folder cannot be made or shown (creating it when missing), or empty when it can.
    [[nodiscard]] static QString dataFolderProblem(const QString& dataFolder);
    void Fallback();
    void LastResort();
    // Selects entries of Combo1 ... Combo6 in that order.
    void selectEntries(const std::array<int, 6>& indices);
    void storeSaved(const SettingsFile::Values& values);
    [[nodiscard]] int check1Value() const;
    [[nodiscard]] QString settingsPath() const;

    LineSettingsView view_;
    const QObject* flowList_ = nullptr; // Combo6, watched by eventFilter
};

} // namespace qv
