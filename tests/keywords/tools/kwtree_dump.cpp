// kwtree-dump FILE
// Prints the nodes of a stored keyword tree (KWT_TREE) one per line, indented by depth, with
// state flags and check byte; or "Invalid stream format" and exit code 1.
#include "../../support/toolusage.h"
#include "keywords/keywordtreestream.h"

#include <QFile>

#include <cstdio>
#include <vector>

namespace {
constexpr const char *kUsage = "usage: kwtree-dump FILE\n";
} // namespace

int main(int argc, char **argv)
{
    ExitOnHelp(argc, argv, kUsage);
    if (argc != 2) {
        return UsageError(kUsage);
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "kwtree-dump: %s\n", qPrintable(file.errorString()));
        return 2;
    }
    try {
        const KeywordTree tree = ReadKeywordTree(file.readAll());
        std::printf("root state=0x%04X check=0x%02X top-level=%d\n", tree.RootState,
            tree.RootCheck, tree.TopLevelCount);
        std::vector<int> open { tree.TopLevelCount };
        for (std::size_t i = 0; i < tree.Nodes.size(); ++i) {
            while (!open.empty() && open.back() == 0)
                open.pop_back();
            const KeywordTreeNode &n = tree.Nodes[i];
            std::printf("%*s%zu %s state=0x%04X check=0x%02X children=%d\n",
                int(2 * (open.size() - 1)), "", i, qPrintable(n.Text), n.State, n.Check,
                n.ChildCount);
            if (!open.empty())
                --open.back();
            if (n.ChildCount > 0)
                open.push_back(n.ChildCount);
        }
    } catch (const KeywordTreeStreamError &e) {
        std::printf("%s\n", e.what());
        return 1;
    }
    return 0;
}
