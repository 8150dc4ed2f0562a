/*
 * Implements the Dialogs interface with real Qt boxes, so code that asks through Dialogs gets its
 * answer from the user instead of from a queue filled beforehand.
 */
#pragma once

// platform
#include "platform/controls/dialogs.h"

namespace qv
{

// The real dialogs: QMessageBox, QInputDialog and QFileDialog.
class QtDialogs : public Dialogs
{
public:
    int message(QWidget* parent, const QString& text, MsgButtons buttons, MsgIcon icon,
                const QString& title) override;
    QString input(QWidget* parent, const QString& prompt, const QString& title,
                  const QString& defaultText) override;
    std::optional<QString> saveFile(QWidget* parent, const SaveFileRequest& request) override;
};

} // namespace qv
