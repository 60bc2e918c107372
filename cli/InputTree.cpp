/*
 * Turns the command-line inputs into a flat list of entries, each tied to the root it came from.
 * listInputs appends one root per argument. A folder root is walked by FolderWalk, which pushes
 * entries into the same InputList as it goes, so each root's entries are contiguous and come in
 * command-line order. Paths are kept relative to the root folder, and pathOf rebuilds them.
 * shardHash and inShard split entries by that relative path, and inputProblem checks a file only
 * when its turn comes.
 */
#include "InputTree.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <set>
#include <utility>

namespace cli {
namespace {

using platform::FolderEntry;
using platform::FolderIdentity;

// Joins with one '/' unless the folder already ends in one. An empty part gives back the other, so
// joined(root, {}) is the root itself.
QString joined(const QString& folder, const QString& name) {
    if (folder.isEmpty() || name.isEmpty())
        return folder.isEmpty() ? name : folder;
    return folder.endsWith(u'/') ? folder + name : folder + QLatin1Char('/') + name;
}

// Lists the folder of one root depth first: each folder's entries by name, a sub-folder's
// files at its place among them. An explicit stack, so that a deep tree cannot exhaust the
// program's stack.
class FolderWalk {
public:
    FolderWalk(InputList& list, int root, const ListingOptions& options)
        : list_(list), root_(root), options_(options) {
        // skipped_ means something only when haveSkipped_ is set. A skipped folder whose identity
        // cannot be read is simply not excluded.
        haveSkipped_ = !options.skippedFolder.isEmpty() &&
                       platform::folderIdentity(options.skippedFolder, skipped_);
    }

    void run() {
        // The root's own identity is recorded first, so a link inside it that leads back to the
        // root is not walked again.
        FolderIdentity top;
        if (platform::folderIdentity(folderPath({}), top))
            seen_.insert(key(top));
        enter({});
        while (!stack_.empty()) {
            // Each pass takes one entry from the top frame. A finished frame is popped, and its
            // parent's listing resumes where it left off.
            Frame& f = stack_.back();
            if (f.next == f.entries.size()) {
                stack_.pop_back();
                continue;
            }
            const FolderEntry& e = f.entries[f.next++];
            const QString relative = joined(f.relative, e.name);
            switch (e.kind) {
            case FolderEntry::Kind::File:
                add(relative, {});
                break;
            case FolderEntry::Kind::Folder:
                // A folder seen before is a link back into the tree (or a second way to the
                // same folder): listing it again would never end or give its files twice.
                if (options_.recursive && !(haveSkipped_ && e.identity == skipped_) &&
                    seen_.insert(key(e.identity)).second)
                    enter(relative); // invalidates `f` and `e`
                break;
            case FolderEntry::Kind::Other:
                add(relative, QStringLiteral("不是普通文件（设备、管道或套接字），不能转换"));
                break;
            case FolderEntry::Kind::BrokenLink:
                add(relative, QStringLiteral("链接指向的文件不存在"));
                break;
            }
        }
    }

private:
    struct Frame {
        QString relative;
        std::vector<FolderEntry> entries;
        std::size_t next = 0;
    };

    // Device and inode together identify a folder, whatever path reached it.
    static std::pair<uint64_t, uint64_t> key(const FolderIdentity& id) {
        return {id.device, id.inode};
    }

    QString folderPath(const QString& relative) const {
        return joined(list_.roots[static_cast<std::size_t>(root_)].folder, relative);
    }

    // Entries go straight into the shared list in walk order, tagged with this root's index.
    void add(const QString& relative, const QString& problem) {
        list_.entries.push_back({root_, relative, problem});
    }

    void enter(const QString& relative) {
        Frame f;
        f.relative = relative;
        QString error;
        // A folder that cannot be read becomes a failing entry at its own relative path instead of
        // ending the walk, and no frame is pushed for it.
        if (!platform::listFolder(folderPath(relative), f.entries, &error)) {
            add(relative, QStringLiteral("无法读取文件夹（%1）").arg(error));
            return;
        }
        // Hidden entries are left out: dot files, and the temporaries of unfinished outputs.
        f.entries.erase(
            std::remove_if(f.entries.begin(), f.entries.end(),
                           [](const FolderEntry& e) { return e.name.startsWith(u'.'); }),
            f.entries.end());
        // Sorting each folder's entries, together with the stack, gives the depth-first order. For
        // example, with folder "a" holding x and y, next to file "b", the order is a/x, a/y, b.
        std::sort(f.entries.begin(), f.entries.end(),
                  [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
        stack_.push_back(std::move(f));
    }

    InputList& list_;
    int root_;
    const ListingOptions& options_;
    FolderIdentity skipped_;
    bool haveSkipped_ = false;
    std::set<std::pair<uint64_t, uint64_t>> seen_;
    std::vector<Frame> stack_;
};

} // namespace

// For a file root, this is the path as given, made absolute, and entry.relative is not used. For a
// folder root, it joins the folder and the relative path.
QString InputList::pathOf(const InputEntry& entry) const {
    const InputRoot& root = roots[static_cast<std::size_t>(entry.root)];
    if (root.folder.isEmpty())
        return QDir::toNativeSeparators(QFileInfo(root.given).absoluteFilePath());
    return QDir::toNativeSeparators(joined(root.folder, entry.relative));
}

QString InputList::relativeFolderOf(const InputEntry& entry) const {
    if (roots[static_cast<std::size_t>(entry.root)].folder.isEmpty())
        return {};
    // Everything before the last '/': "2019/trip/clip.avi" gives "2019/trip", and "clip.avi" gives
    // an empty string.
    const qsizetype cut = entry.relative.lastIndexOf(u'/');
    return cut < 0 ? QString() : entry.relative.left(cut);
}

InputList listInputs(const QStringList& given, const ListingOptions& options) {
    InputList list;
    list.roots.reserve(static_cast<std::size_t>(given.size()));
    for (qsizetype i = 0; i < given.size(); ++i) {
        const QString& g = given[i];
        const QFileInfo info(g);
        InputRoot root;
        root.given = g;
        const int index = static_cast<int>(list.roots.size());
        // The root is pushed before the walk, because FolderWalk indexes list.roots by this index
        // while it runs.
        if (info.isDir()) {
            root.folder = QDir::cleanPath(info.absoluteFilePath());
            list.roots.push_back(root);
            FolderWalk(list, index, options).run();
        } else {
            list.roots.push_back(root);
            // A named file is listed without checks, and its relative path is the argument as
            // given.
            list.entries.push_back({index, g, {}});
        }
    }
    return list;
}

uint64_t shardHash(const QString& relativePath) {
    // FNV-1a: each UTF-8 byte is XORed in, then the hash is multiplied by the prime. Unsigned
    // overflow wraps, as the algorithm needs.
    uint64_t hash = 14695981039346656037ull;
    for (const char c : relativePath.toUtf8()) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

// index is 1-based, so shard 1 of 4 takes the hashes whose remainder is 0. A count of 1 or less
// takes every input.
bool inShard(const QString& relativePath, int index, int count) {
    return count <= 1 || shardHash(relativePath) % static_cast<uint64_t>(count) ==
                             static_cast<uint64_t>(index - 1);
}

QString inputProblem(const QString& path) {
    const QFileInfo info(path);
    // exists() follows links, so a link to nothing is told apart from a missing path by isSymLink.
    if (!info.exists())
        return info.isSymLink() ? QStringLiteral("链接指向的文件不存在")
                                : QStringLiteral("找不到输入文件");
    if (info.isDir())
        return QStringLiteral("是文件夹，不是文件");
    if (!info.isFile())
        return QStringLiteral("不是普通文件（设备、管道或套接字），不能转换");
    if (!info.isReadable())
        return QStringLiteral("无法读取输入文件（没有读取权限）");
    return {};
}

} // namespace cli
