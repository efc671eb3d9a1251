/*
 * Runs a card job. It checks the output path before the card is touched, connects, then calls
 * onCard once, or with --each repeats it for card after card until interrupted. In the loop a
 * card's Failure or FileError becomes that card's result, so one bad card does not end the run.
 * The counts then decide between kSuccess, kPartial and kStopped.
 */
#include "Command.h"

#include "cli/ExitCode.h"
#include "jobs/FileFormats.h"
#include "jobs/SafeFile.h"

#include <iostream>

namespace cli {

int CardCommand::run(const SharedOptions& shared)
{
    if (const std::string output = outputPath(); !output.empty()) {
        jobs::checkWritable(output, {.followSymlinks = followSymlinks(), .secret = true});
    }
    stopOnInterrupt();
    Session session;
    session.connect();
    if (!shared.each) {
        const jobs::CardFacts identity = session.card(false);
        const JobResult result = onCard(session, shared, identity);
        emit(shared, result, "");
        return result.code;
    }
    std::size_t cards = 0;
    std::size_t good = 0;
    bool stopped = false;
    while (!interrupted()) {
        jobs::CardFacts identity;
        try {
            identity = session.card(true);
        } catch (const Failure&) {
            // A wait broken by SIGINT or SIGTERM ends the loop quietly; any other Failure while
            // waiting ends the whole command.
            if (interrupted()) {
                break;
            }
            throw;
        }
        ++cards;
        JobResult result;
        try {
            result = onCard(session, shared, identity);
        } catch (const Failure& failure) {
            result.code = failure.code();
            result.line = failure.what();
        } catch (const jobs::FileError& error) {
            result.code = kBadInput;
            result.line = error.what();
        }
        good += result.code == kSuccess ? 1 : 0;
        // Set after onCard, so the card's UID replaces any "uid" the job put in its data.
        result.data["uid"] = uidText(identity);
        emit(shared, result, uidText(identity) + ": ");
        if (result.code == kStopped) {
            stopped = true;
            break;
        }
        // Halted, it answers no plain request until it leaves the field and comes back.
        session.reader().halt();
    }
    if (shared.json) {
        std::cout << nlohmann::json{{"cards", cards}, {"succeeded", good}}.dump() << std::endl;
    } else {
        std::cout << cards << " cards, " << good << " done without fault" << std::endl;
    }
    if (stopped) {
        return kStopped;
    }
    // Five cards with four successes give kPartial; an interrupt before the first card gives 0 ==
    // 0, so kSuccess.
    return cards == good ? kSuccess : kPartial;
}

} // namespace cli
