#pragma once

// link
#include "link/portlinkview.h"

// settings
#include "settings/linesettingsview.h"

// send
#include "send/sendview.h"

// receive
#include "receive/receiveview.h"

// files
#include "files/datafilesview.h"

namespace qv
{

class FrmSerial;

// The one place where the handlers' views are cut from the window: each handler room sees only its view's
// controls and fields, and none of them includes the window.
class FormViews
{
public:
    [[nodiscard]] static PortLinkView portLink(FrmSerial& form);
    [[nodiscard]] static LineSettingsView lineSettings(FrmSerial& form);
    [[nodiscard]] static SendView send(FrmSerial& form);
    [[nodiscard]] static ReceiveView receive(FrmSerial& form);
    [[nodiscard]] static DataFilesView dataFiles(FrmSerial& form);
};

} // namespace qv
