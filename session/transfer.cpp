// Stage 7: the downloaded database goes to the device line by line, the working file is
// overwritten with filler and deleted, and the end markers go out.

#include <cstdio>
#include <filesystem>
#include <string_view>

#include "core/file_path.h"
#include "core/file_retry.h"
#include "session/checked.h"
#include "session/device_link.h"
#include "session/time_left.h"
#include "session/update_session.h"

namespace fs = std::filesystem;

namespace vigie {
namespace {

// Filler text is built from 10-character slices of this alphabet. The slice positions in
// makeFillerText rely on its length being exactly 76.
constexpr std::string_view FillerAlphabet =
    "AB CD EFG HIJ KLMN OPQR ST UVW XYZ 12 34 567 8 90 akjhiuervb ajshdgj 1283768";
static_assert(FillerAlphabet.size() == 76);

// Writes month, then day, then a four-digit year, separated by dashes.
std::string dateText(const DateTime& t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", t.month, t.day, t.year);
    return buf;
}

std::string timeText(const DateTime& t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    return buf;
}

// One decimal, with the decimal comma of the log's French.
std::string decimalText(double value) {
    // A run time of 1234.56 s prints as "1234.6" and leaves as "1234,6".
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", value);
    std::string text = buf;
    if (const auto point = text.find('.'); point != std::string::npos)
        text[point] = ',';
    return text;
}

// Raises PathFileAccess when the removal fails. That includes a file already gone, since remove
// then returns false with no error code, and the message gets no detail.
void deleteWorkFile(const std::string& path) {
    std::error_code ec;
    // Normal attributes first: a read-only file is deleted all the same.
    const fs::path file = filePath(path);
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add,
                    ec);
    // Only on Windows is the system error code carried into the RuntimeError; elsewhere it stays
    // 0.
    if (!fs::remove(file, ec) || ec) {
#ifdef _WIN32
        // The system's own code (a sharing violation when another program holds the file).
        const auto systemError = ec.category() == std::system_category() ? ec.value() : 0;
#else
        const int systemError = 0;
#endif
        throw RuntimeError(err::PathFileAccess, "vigie-k7",
                           "Path/File access error" + (ec ? " (" + ec.message() + ")" : ""),
                           systemError);
    }
}

}  // namespace

// Reads the work file twice. The first pass only counts lines, so that progress and time left have
// a total; the second pass sends the lines. Each loop yields and returns Stopped at a stop
// request.
UpdateSession::PassEnd UpdateSession::runTransfer(Region& region) {
    region = Region::FileProcessing;
    statusLabel.caption = "Téléchargement vers K7";
    const std::string path = workFilePath();

    workFileIn_.open(path);
    std::int32_t lineCount = 0;
    while (!workFileIn_.atEnd()) {
        platform_.doEvents();
        if (stopRequested)
            return PassEnd::Stopped;
        workFileIn_.readLine();
        lineCount = checked::add32(lineCount, 1);
    }
    // The bar moves one step every linesPerStep lines, for about 55 steps. For example, 1100 lines
    // give 1100 / 55 + 1 = 21 lines per step. An empty file gives 1, so the modulo below never
    // divides by zero.
    const std::int32_t linesPerStep = static_cast<std::int32_t>(lineCount / 55.0) + 1;
    workFileIn_.close();
    linesToSend_ = lineCount;
    logEvent("Envoi vers le K7 : " + std::to_string(lineCount) + " lignes à envoyer");
    std::string line;

    workFileIn_.open(path);
    std::int32_t sentLines = 0;
    linesSent_ = 0;
    std::int64_t bytesSent = 0;
    const std::int64_t sendingStart = platform_.tickCount();
    SendingPace pace;
    pace.start(sendingStart, lineCount);
    region = Region::Sending;
    const auto stopped = [&] {
        logEvent("Envoi interrompu (Close) après " + std::to_string(sentLines) + " lignes sur " +
                 std::to_string(lineCount));
        return PassEnd::Stopped;
    };
    while (!workFileIn_.atEnd()) {
        platform_.doEvents();
        if (stopRequested)
            return stopped();
        // Each line waits 23 ms before it is read. A stop during that wait ends the transfer
        // before that line goes out.
        waitFor(23);
        if (stopRequested)
            return stopped();
        // readLine gives the line without its ending, so CRLF is added back. bytesSent counts
        // these two bytes too.
        line = workFileIn_.readLine() + "\r\n";
        sendToDevice(line);
        sentLines = checked::add32(sentLines, 1);
        linesSent_ = sentLines;
        bytesSent += static_cast<std::int64_t>(line.size());
        pace.sent(platform_.tickCount(), sentLines);
        if (sentLines % linesPerStep == 0) {
            progressBar.value += 1;
            showTaskbarProgress();
            // A file that grew since it was counted would divide by zero or pass 100.
            if (lineCount == 0)
                throw RuntimeError(err::DivisionByZero, "vigie-k7", "Division by zero");
            // Only reached on a multiple of linesPerStep. For example, 42 of 1100 lines gives
            // floor(3.81) = 3 %.
            const auto percent = checked::fit<std::int16_t>(
                std::floor(static_cast<double>(sentLines) / lineCount * 100));
            std::string status = "Téléchargement vers K7... " + std::to_string(percent) + "%";
            if (const auto left = pace.millisecondsLeft())
                status += " " + sendingTimeLeftText(*left);
            statusLabel.caption = status;
        }
    }

    const std::int64_t sendingTime = platform_.tickCount() - sendingStart;
    logEvent("Envoi terminé : " + std::to_string(sentLines) + " lignes, " +
             std::to_string(bytesSent) + " octets en " + decimalText(sendingTime / 1000.0) +
             " s, " +
             (sentLines > 0 ? decimalText(static_cast<double>(sendingTime) / sentLines) : "-") +
             " ms par ligne en moyenne");
    region = Region::AfterSending;
    // The bar jumps to 80 once sending ends, whatever the steps reached.
    progressBar.value = 80;
    workFileIn_.close();
    line.clear();

    // The file is overwritten with a timestamp and filler before it is deleted. Either step
    // returns Stopped only if Close came while the file was held by another program.
    if (!workFileRetried("réécriture", [&] { workFileOut_.open(path); }))
        return stopped();
    const DateTime now = platform_.now();
    const std::string filler = makeFillerText();
    // makeFillerText yields on every slice, so a stop may have arrived while it ran.
    if (stopRequested)
        return stopped();
    workFileOut_.writeLine(dateText(now) + " " + timeText(now) + " " + filler);
    workFileOut_.close();
    if (!workFileRetried("effacement", [&] { deleteWorkFile(path); }))
        return stopped();

    statusLabel.font.name = "Tahoma";
    statusLabel.font.size = 12;
    statusLabel.font.bold = true;
    // Stage, tick count and status are set before the end markers go out. The saving timer starts
    // last, so its first tick counts from the markers.
    stage = Saving;
    savingTicks = 0;
    showSavingStatus();
    sendToDevice(link::EndOfData);
    sendToDevice(link::TransferDone);
    logEvent("Marques de fin envoyées (ETX, 368) ; enregistrement dans le K7, attente de T#END");
    setTimerEnabled(savingTimer, true);
    region = Region::None;
    return PassEnd::Next;
}

// Returns false only when a stop ended the wait for a shared file. Any error is rethrown, and a
// sharing violation that outlasted SharedFileWaitMs is logged first.
bool UpdateSession::workFileRetried(const std::string& what,
                                    const std::function<void()>& operation) {
    try {
        const FileRetryResult result =
            retryWhileFileShared(platform_, operation, [this] { return stopRequested; });
        if (result.waitedMs > 0)
            logEvent("Fichier de travail tenu par un autre programme : " + what + " après " +
                     std::to_string(result.waitedMs) + " ms" +
                     (result.stopped ? ", interrompu (Close)" : ""));
        return !result.stopped;
    } catch (const RuntimeError& e) {
        if (isSharingViolation(e))
            logEvent("Fichier de travail tenu par un autre programme : " + what +
                     " impossible après " + std::to_string(SharedFileWaitMs) + " ms");
        throw;
    }
}

// Clears a work file left by an earlier run with the same overwrite-then-delete steps as
// runTransfer. Every failure is logged instead of raised, so the caller goes on.
void UpdateSession::wipeLeftoverWorkFile() {
    const std::string path = workFilePath();
    std::error_code ec;
    // Anything else of that name (a folder) is no file of ours.
    if (!fs::is_regular_file(filePath(path), ec))
        return;
    LineWriter file;
    try {
        // A read-only file is overwritten all the same.
        fs::permissions(filePath(path), fs::perms::owner_read | fs::perms::owner_write,
                        fs::perm_options::add, ec);
        // The results of these retries are ignored here.
        workFileRetried("réécriture", [&] { file.open(path); });
        const DateTime now = platform_.now();
        file.writeLine(dateText(now) + " " + timeText(now) + " " + makeFillerText());
        file.close();
        workFileRetried("effacement", [&] { deleteWorkFile(path); });
        logEvent("Fichier de travail d'une mise à jour précédente réécrit et effacé : " + path);
    } catch (const std::exception& e) {
        // Closing first lets the file go before the log records why it could not be removed.
        file.close();
        const auto* error = dynamic_cast<const RuntimeError*>(&e);
        logEvent("Fichier de travail d'une mise à jour précédente impossible à effacer : " + path +
                 " (" + (error ? error->Description : std::string(e.what())) +
                 (error && error->LastDllError != 0
                      ? ", système " + std::to_string(error->LastDllError)
                      : "") +
                 ")");
    }
}

std::string UpdateSession::makeFillerText() {
    // randomFraction lies in [0, 1), so n falls in 2001 to 4000. The loop then appends n − 1
    // slices of 10 characters, that is 20000 to 39990 characters.
    const int n = static_cast<int>(randomFraction() * 2000 + 1) + 2000;
    std::string text;
    text.reserve(static_cast<size_t>(n) * 10);
    for (int i = 1; i < n; ++i) {
        // start falls in 1 to 66, so a slice begins at offset 0 to 65 and ends at most at index
        // 75, the alphabet's last character.
        const auto start = static_cast<size_t>(randomFraction() * (76 - 10) + 1);
        text += FillerAlphabet.substr(start - 1, 10);
        platform_.doEvents();
    }
    return text;
}

}  // namespace vigie
