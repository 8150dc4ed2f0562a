#pragma once

// Closing a window as a user does with its close button: the window manager's request, WM_DELETE_WINDOW
// in a WM_PROTOCOLS message, which the program handles as any close (Xvfb has no window manager, and
// xdotool can only destroy a window or kill its program).

// Qt
#include <QString>

// std
#include <cstdlib>
#include <cstring>

// system
#include <xcb/xcb.h>

// The display (":N") and the window's id as xdotool gives it (decimal); false when the request was not sent.
[[nodiscard]] inline bool closeWindow(const QString& display, const QString& window)
{
    bool ok = false;
    const xcb_window_t id = window.trimmed().toUInt(&ok);
    if (!ok)
        return false;
    xcb_connection_t* connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    const auto atom = [connection](const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return value;
    };
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = atom("WM_PROTOCOLS");
    message.data.data32[0] = atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    const xcb_void_cookie_t sent = xcb_send_event_checked(connection, 0, id, XCB_EVENT_MASK_NO_EVENT,
                                                          reinterpret_cast<const char*>(&message));
    xcb_generic_error_t* error = xcb_request_check(connection, sent);
    ok = error == nullptr && message.type != XCB_ATOM_NONE;
    std::free(error);
    xcb_disconnect(connection);
    return ok;
}
