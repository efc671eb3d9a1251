// convert: one dump format to another; what is unknown stays so, or the output refuses it.
#include "cli/Command.h"
#include "cli/ExitCode.h"
#include "cli/FileOptions.h"

namespace cli {
namespace {

struct ConvertOptions
{
    std::string input;
    std::string output;
    std::string from;
    std::string to;
    std::string fill;
    std::size_t uidLength = 0; // 0: block 0 tells, or nothing is taken from it
    bool follow = false;
};

class ConvertCommand : public Command
{
public:
    void addOptions(CLI::App& command) override
    {
        command.add_option("in", m_options.input)->required()->check(CLI::ExistingFile);
        command.add_option("out", m_options.output)->required();
        command.add_option("--from", m_options.from, "the input's format, if not by its name");
        command.add_option("--to", m_options.to, "the output's format, if not by its name");
        command.add_option("--fill", m_options.fill, "the byte for unknown bytes, e.g. 00");
        command
            .add_option("--uid-length", m_options.uidLength,
                        "4 or 7: the UID block 0 holds, where a raw dump cannot tell")
            ->check(CLI::IsMember({4, 7}));
        command.add_flag("--follow", m_options.follow,
                         "write through a symbolic link given as out");
    }
    int run(const SharedOptions&) override
    {
        // Each hint names its own option.
        const jobs::DumpFormat& from = formatOf(m_options.input, m_options.from, "--from");
        jobs::CardImage image = jobs::loadImage(m_options.input, &from);
        if (m_options.uidLength != 0) {
            if (const std::string why = image.takeBlock0As(m_options.uidLength); !why.empty()) {
                throw Failure(kBadInput, m_options.input + ": --uid-length " +
                                             std::to_string(m_options.uidLength) + ": " + why);
            }
        }
        const jobs::DumpFormat& to = formatOf(m_options.output, m_options.to, "--to");
        if (!m_options.fill.empty()) {
            image.fill(fillByte(m_options.fill));
        }
        jobs::saveImage(m_options.output, image, &to,
                        {.followSymlinks = m_options.follow, .secret = true});
        return kSuccess;
    }

private:
    ConvertOptions m_options;
};

} // namespace

CommandRow convertCommand()
{
    return {"convert",
            "one dump format to another, losslessly",
            {{"convert card.mfd card.nfc", "a raw dump as a Flipper Zero file"},
             {"convert card.mct card.mfd --fill 00",
              "00 for the unknown bytes, which a raw dump cannot mark"},
             {"convert dump.txt card.json --from mct", "an input whose name does not say its "
                                                       "format"}},
            [] { return std::make_unique<ConvertCommand>(); }};
}

} // namespace cli
