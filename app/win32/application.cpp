/*
 * Builds the Win32 program: the form gets the platform, port, probe, a WinInet FTP layer and a
 * serial-port factory.
 */
#include "app/win32/application.h"

#include "ftp/wininet_ftp_layer.h"
#include "serial/win32_serial_port.h"

namespace vigie::win32 {

Application::Application()
    : form(platform, port, probe, std::make_unique<ftp::WinInetFtpLayer>(),
           [] { return std::make_unique<Win32SerialPort>(); }) {
    platform.attach(form, window);
    // After each form handler, the platform syncs widgets and timers.
    window.attach(form, [this] { platform.sync(); });
}

bool Application::start() {
    const bool started = form.load();
    platform.sync();
    return started;
}

}  // namespace vigie::win32
