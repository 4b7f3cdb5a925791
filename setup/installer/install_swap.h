// Puts a set of files in place together, so that an installation is never
// left half old and half new. Every new file is first copied beside its
// target under a temporary name ("<name>.hlnew"); only when all of them are
// there are they swapped in, in the order they were added. Before the first
// swap, every file about to be replaced is copied aside ("<name>.hlold"), so
// that a failed swap can put back what was already swapped. A target is at
// every moment either its old file or its new one, never missing or half
// written; a run that is killed leaves only the temporary names, which the
// next run removes.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

enum class Overwrite {
    Replace,           // the package's file replaces the one there
    OnlyWhereMissing,  // the one there is kept; the package's goes only where there is none
};

class InstallSwap {
public:
    InstallSwap() = default;
    // Removes whatever temporary and set-aside copies are left.
    ~InstallSwap();
    InstallSwap(const InstallSwap&) = delete;
    InstallSwap& operator=(const InstallSwap&) = delete;

    // failure: the string number to report when this file cannot be put in
    // place; 0 for a file that is left out when it cannot.
    void Add(const std::string& from, const std::string& to, Overwrite overwrite, UINT failure);
    // Copies every file to its temporary name. 0, or the failure of the first
    // file that could not be copied; nothing installed has changed either way.
    // Something already at a temporary name (a link, which would lead the
    // copy out of the installation, or a file that could not be removed)
    // stops it before the first copy with IDS_TEMPORARY_IN_THE_WAY, and
    // blocked() names it.
    UINT Prepare();
    const std::string& blocked() const { return blocked_; }
    // Swaps every prepared file in. 0, or the failure of the file that could
    // not be put in place; *restored then says whether every file swapped
    // before it was put back as it was.
    UINT Commit(bool* restored);

private:
    struct Item {
        std::string from, to, staged, aside;
        Overwrite overwrite;
        UINT failure;
        bool prepared = false;
        bool setAside = false;  // the old file was copied to `aside`
        bool swapped = false;
    };
    bool SetAside(Item& item);
    bool SwapIn(Item& item);
    bool PutBack(Item& item);
    void RemoveCopies();

    std::vector<Item> items_;
    std::string blocked_;
};

// The first of a target's temporary names at which something lies, or "".
// Only a removed leftover leaves the names free: what is there is never
// written through.
std::string TemporaryNameInTheWay(const std::string& target);

// Removes the temporary copies that a killed run left in a folder: those of
// every file there, or of the one named.
void RemoveSwapLeftovers(const std::string& folder, const std::string& name = "*");
