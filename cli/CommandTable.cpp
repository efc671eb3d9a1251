// The subcommands, one row each, in the order --help lists them; Command.h says how to add one.
#include "Command.h"

namespace cli {

CommandRow readersCommand();
CommandRow infoCommand();
CommandRow keysCommand();
CommandRow dumpCommand();
CommandRow restoreCommand();
CommandRow formatCommand();
CommandRow cloneCommand();
CommandRow uidCommand();
CommandRow wipeCommand();
CommandRow lockCommand();
CommandRow aclDecodeCommand();
CommandRow aclEncodeCommand();
CommandRow diffCommand();
CommandRow convertCommand();

const std::vector<CommandRow>& commandTable()
{
    static const std::vector<CommandRow> table{
        readersCommand(),
        infoCommand(),
        keysCommand(),
        dumpCommand(),
        restoreCommand(),
        formatCommand(),
        cloneCommand(),
        uidCommand(),
        wipeCommand(),
        lockCommand(),
        {"acl", "access conditions in words and back", {}, {}},
        aclDecodeCommand(),
        aclEncodeCommand(),
        diffCommand(),
        convertCommand(),
    };
    return table;
}

} // namespace cli
