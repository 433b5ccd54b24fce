// Files and folders through the wide-character API.

#include "krv_core/os/files.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "krv_core/base/winpath.h"
#include "krv_core/os/file_lock_platform.h"
#include "krv_core/os/save_temps.h"
#include "krv_core/os/win32/filetime.h"
#include "krv_core/os/win32/handle.h"
#include "krv_core/os/win32/wide.h"
#include "krv_core/os/win32/win.h"

namespace krv::os {

using win32::error_status;
using win32::Handle;
using win32::last_error_status;
using win32::narrow;
using win32::wide_path;

namespace {

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Bytes handed to one WriteFile/ReadFile call.
constexpr std::size_t CHUNK = 1u << 20;

DWORD attributes_of(const std::wstring& wpath) {
    return GetFileAttributesW(wpath.c_str());
}

bool has_attribute(DWORD attrs, DWORD flag) {
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & flag) != 0;
}

std::wstring child_path(const std::wstring& dir, const std::wstring& name) {
    if (!dir.empty() && (dir.back() == L'\\' || dir.back() == L'/')) {
        return dir + name;
    }
    return dir + L'\\' + name;
}

struct WideEntry {
    std::wstring name;
    DWORD attrs = 0;
    DWORD reparse_tag = 0;  // meaningful when attrs has FILE_ATTRIBUTE_REPARSE_POINT
};

// A symbolic link, a junction or a mount point: an entry that names another place.
// Other reparse points (files of a cloud drive that are not yet on the disk, for
// example) hold their own content and are no links.
bool is_link(const WideEntry& e) {
    return (e.attrs & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(e.reparse_tag);
}

// The folder's entries without "." and ".."; the system's reason when it cannot be
// listed. An empty drive root has no "." entry, so "nothing found" there is an empty
// folder.
Outcome<std::vector<WideEntry>> list_wide(const std::wstring& wdir) {
    WIN32_FIND_DATAW data;
    const std::wstring pattern = child_path(wdir, L"*");
    HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
    std::vector<WideEntry> out;
    if (find == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND && has_attribute(attributes_of(wdir), FILE_ATTRIBUTE_DIRECTORY)) {
            return out;
        }
        return error_status(code);
    }
    DWORD stopped = ERROR_NO_MORE_FILES;
    do {
        const std::wstring_view name = data.cFileName;
        if (name != L"." && name != L"..") {
            out.push_back({std::wstring(name), data.dwFileAttributes, data.dwReserved0});
        }
        if (!FindNextFileW(find, &data)) {
            stopped = GetLastError();
            break;
        }
    } while (true);
    FindClose(find);
    if (stopped != ERROR_NO_MORE_FILES) {
        return error_status(stopped);
    }
    return out;
}

Status write_all(HANDLE h, std::string_view bytes) {
    while (!bytes.empty()) {
        const auto part = static_cast<DWORD>(std::min(bytes.size(), CHUNK));
        DWORD written = 0;
        if (!WriteFile(h, bytes.data(), part, &written, nullptr)) {
            return last_error_status();
        }
        bytes.remove_prefix(written);
    }
    return Status::success();
}

// Windows refuses to open a read-only file for writing or to replace it; Wine running
// as root does not, so the attribute is checked before any write-open.
Status refuse_readonly(const std::wstring& wpath) {
    const DWORD attrs = attributes_of(wpath);
    if (has_attribute(attrs, FILE_ATTRIBUTE_READONLY) && !has_attribute(attrs, FILE_ATTRIBUTE_DIRECTORY)) {
        return error_status(ERROR_ACCESS_DENIED);
    }
    return Status::success();
}

Status write_new(const std::wstring& wpath, DWORD disposition, std::string_view bytes, bool flush) {
    Handle h(CreateFileW(wpath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h) {
        return last_error_status();
    }
    Status st = write_all(h.get(), bytes);
    if (st && flush && !FlushFileBuffers(h.get())) {
        st = last_error_status();
    }
    return st;
}

// A name beside the target that no other writer uses.
std::string temp_beside(const std::string& target, int attempt) {
    return save_temps::folder_of(target) + save_temps::temp_name(save_temps::name_of(target),
                                                                 GetCurrentProcessId(),
                                                                 static_cast<unsigned>(attempt));
}

// Every write at the end of the file, whatever other writers did meanwhile, as an
// append-only handle would do; this handle may also cut the file back.
Status append_all(HANDLE h, std::string_view bytes) {
    while (!bytes.empty()) {
        const auto part = static_cast<DWORD>(std::min(bytes.size(), CHUNK));
        OVERLAPPED at_end{};
        at_end.Offset = 0xFFFFFFFF;
        at_end.OffsetHigh = 0xFFFFFFFF;
        DWORD written = 0;
        if (!WriteFile(h, bytes.data(), part, &written, &at_end)) {
            return last_error_status();
        }
        bytes.remove_prefix(written);
    }
    return Status::success();
}

// A write that fails after part of the bytes went out (a full disk) takes that part
// back, so the file ends where it ended before.
Status append_whole(HANDLE h, std::string_view bytes) {
    LARGE_INTEGER before;
    if (!GetFileSizeEx(h, &before)) {
        return last_error_status();
    }
    Status st = append_all(h, bytes);
    if (st) {
        return st;
    }
    LARGE_INTEGER now;
    if (GetFileSizeEx(h, &now) && now.QuadPart > before.QuadPart) {
        FILE_END_OF_FILE_INFO end{};
        end.EndOfFile = before;
        if (!SetFileInformationByHandle(h, FileEndOfFileInfo, &end, sizeof(end))) {
            st.message += " (已写入的部分没能撤回: " + last_error_status().message + ")";
        }
    }
    return st;
}

Status clear_readonly(const std::wstring& wpath, DWORD attrs) {
    if ((attrs & FILE_ATTRIBUTE_READONLY) == 0) {
        return Status::success();
    }
    if (!SetFileAttributesW(wpath.c_str(), attrs & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY))) {
        return last_error_status();
    }
    return Status::success();
}

// Removes one entry; folders with all they hold. A linked folder (junction or
// symbolic link) is removed as a link: what it points to is not touched.
Status remove_entry(const std::wstring& wpath, DWORD attrs) {
    Status first = clear_readonly(wpath, attrs);
    const bool dir = (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool link = (attrs & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (dir && !link) {
        if (auto entries = list_wide(wpath)) {
            for (const auto& e : *entries) {
                Status st = remove_entry(child_path(wpath, e.name), e.attrs);
                if (first && !st) {
                    first = st;
                }
            }
        } else if (first) {
            first = entries.status();
        }
    }
    const BOOL removed = dir ? RemoveDirectoryW(wpath.c_str()) : DeleteFileW(wpath.c_str());
    if (!removed) {
        // The first failure explains best why the folder is still there.
        return first ? last_error_status() : first;
    }
    return Status::success();
}

}  // namespace

bool exists(const std::string& path) {
    return attributes_of(wide_path(path)) != INVALID_FILE_ATTRIBUTES;
}

bool is_dir(const std::string& path) {
    return has_attribute(attributes_of(wide_path(path)), FILE_ATTRIBUTE_DIRECTORY);
}

bool is_file(const std::string& path) {
    const DWORD attrs = attributes_of(wide_path(path));
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

Outcome<std::vector<DirEntry>> list_dir(const std::string& path) {
    auto entries = list_wide(wide_path(path));
    if (!entries) {
        return entries.status();
    }
    std::vector<DirEntry> out;
    out.reserve(entries->size());
    for (const auto& e : *entries) {
        out.push_back({narrow(e.name), (e.attrs & FILE_ATTRIBUTE_DIRECTORY) != 0, is_link(e)});
    }
    return out;
}

Outcome<std::string> read_file(const std::string& path) {
    // Writers such as the expert keep their files open; sharing everything lets the
    // read through while they do.
    Handle h(CreateFileW(wide_path(path).c_str(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h) {
        return last_error_status();
    }
    LARGE_INTEGER size;
    std::string out;
    if (GetFileSizeEx(h.get(), &size) && size.QuadPart > 0) {
        out.reserve(static_cast<std::size_t>(size.QuadPart));
    }
    std::string buf(CHUNK, '\0');
    // Read to the end rather than to the size seen at the start: the file may grow.
    while (true) {
        DWORD got = 0;
        if (!ReadFile(h.get(), buf.data(), static_cast<DWORD>(buf.size()), &got, nullptr)) {
            return last_error_status();
        }
        if (got == 0) {
            break;
        }
        out.append(buf.data(), got);
    }
    return out;
}

Status write_file(const std::string& path, std::string_view bytes) {
    const std::wstring wpath = wide_path(path);
    if (Status st = refuse_readonly(wpath); !st) {
        return st;
    }
    return write_new(wpath, CREATE_ALWAYS, bytes, false);
}

Status write_file_atomic(const std::string& path, std::string_view bytes) {
    const std::wstring wpath = wide_path(path);
    if (Status st = refuse_readonly(wpath); !st) {
        return st;
    }
    save_temps::remove_stale(save_temps::folder_of(path), save_temps::name_of(path));
    std::wstring wtemp;
    Status st;
    for (int attempt = 0; attempt < 16; ++attempt) {
        wtemp = wide_path(temp_beside(path, attempt));
        st = write_new(wtemp, CREATE_NEW, bytes, true);
        if (st.err != Err::already_exists) {
            break;
        }
    }
    if (!st) {
        if (st.err != Err::already_exists) {
            DeleteFileW(wtemp.c_str());
        }
        return st;
    }
    if (!MoveFileExW(wtemp.c_str(), wpath.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        st = last_error_status();
        DeleteFileW(wtemp.c_str());
        return st;
    }
    return Status::success();
}

Status append_file(const std::string& path, std::string_view bytes) {
    const std::wstring wpath = wide_path(path);
    if (Status st = refuse_readonly(wpath); !st) {
        return st;
    }
    Handle h(CreateFileW(wpath.c_str(), GENERIC_WRITE, SHARE_ALL, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                         nullptr));
    if (!h) {
        return last_error_status();
    }
    return append_whole(h.get(), bytes);
}

Status make_dirs(const std::string& path) {
    const std::wstring wpath = wide_path(path);
    const DWORD attrs = attributes_of(wpath);
    if (has_attribute(attrs, FILE_ATTRIBUTE_DIRECTORY)) {
        return Status::success();
    }
    if (attrs != INVALID_FILE_ATTRIBUTES) {
        return error_status(ERROR_ALREADY_EXISTS);
    }
    const std::string up = winpath::parent(path);
    if (!up.empty() && up != path && up != winpath::normalize(path)) {
        if (Status st = make_dirs(up); !st) {
            return st;
        }
    }
    if (!CreateDirectoryW(wpath.c_str(), nullptr)) {
        const DWORD code = GetLastError();
        // Another process may have made it in the meantime.
        if (code == ERROR_ALREADY_EXISTS && is_dir(path)) {
            return Status::success();
        }
        return error_status(code);
    }
    return Status::success();
}

Status remove_file(const std::string& path) {
    if (!DeleteFileW(wide_path(path).c_str())) {
        return last_error_status();
    }
    return Status::success();
}

Status remove_dir(const std::string& path) {
    if (!RemoveDirectoryW(wide_path(path).c_str())) {
        return last_error_status();
    }
    return Status::success();
}

Status remove_tree(const std::string& path) {
    const std::wstring wpath = wide_path(path);
    const DWORD attrs = attributes_of(wpath);
    if (attrs == INVALID_FILE_ATTRIBUTES) {
        return last_error_status();
    }
    if ((attrs & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return error_status(ERROR_DIRECTORY);
    }
    return remove_entry(wpath, attrs);
}

namespace {

Status move_path(const std::wstring& from, const std::wstring& to, DWORD flags) {
    if (!MoveFileExW(from.c_str(), to.c_str(), flags)) {
        return last_error_status();
    }
    return Status::success();
}

}  // namespace

Status rename_path(const std::string& from, const std::string& to, bool replace) {
    const std::wstring wfrom = wide_path(from);
    const std::wstring wto = wide_path(to);
    if (wfrom == wto || CompareStringOrdinal(wfrom.c_str(), -1, wto.c_str(), -1, TRUE) != CSTR_EQUAL) {
        return move_path(wfrom, wto, replace ? MOVEFILE_REPLACE_EXISTING : 0);
    }
    // A change of letter case only goes through a passing name: some file systems
    // report success for it and keep the old name.
    const std::wstring passing = wfrom + L".krv_case";
    if (Status st = move_path(wfrom, passing, 0); !st) {
        return st;
    }
    if (Status st = move_path(passing, wto, 0); !st) {
        // Putting the old name back is all that can be done; the failure to report is
        // the one that stopped the rename.
        static_cast<void>(move_path(passing, wfrom, 0));
        return st;
    }
    return Status::success();
}

Status copy_file(const std::string& from, const std::string& to) {
    const auto copied = copy_file_bytes(from, to);
    return copied ? Status::success() : copied.status();
}

Outcome<std::uint64_t> copy_file_bytes(const std::string& from, const std::string& to) {
    const std::wstring wto = wide_path(to);
    if (Status st = refuse_readonly(wto); !st) {
        return st;
    }
    const std::wstring wfrom = wide_path(from);
    // A copy reads its source without sharing writing, so a file that another process
    // holds open for writing (a running terminal's log) is refused with a sharing
    // violation. Wine's CopyFileW shares writing and would copy it; holding the source
    // this way for the length of the copy makes both systems refuse it alike, and keeps
    // writers out until the copy is done.
    Handle source(CreateFileW(wfrom.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!source) {
        return last_error_status();
    }
    const bool was_there = attributes_of(wto) != INVALID_FILE_ATTRIBUTES;
    // CopyFileW carries the attributes and the modification time over.
    if (!CopyFileW(wfrom.c_str(), wto.c_str(), FALSE)) {
        const Status st = last_error_status();
        // What a failed copy left of a new target is cut short, not the file.
        if (!was_there) {
            DeleteFileW(wto.c_str());
        }
        return st;
    }
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(wto.c_str(), GetFileExInfoStandard, &data)) {
        return last_error_status();
    }
    return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

void copy_files(const std::string& from_dir, const std::string& to_dir, const std::vector<std::string>& names,
                const CopiedFile& done) {
    for (const std::string& name : names) {
        done(name, copy_file_bytes(winpath::join(from_dir, name), winpath::join(to_dir, name)));
    }
}

std::optional<std::uint64_t> file_size(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(wide_path(path).c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return std::nullopt;
    }
    return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::optional<double> mtime(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(wide_path(path).c_str(), GetFileExInfoStandard, &data)) {
        return std::nullopt;
    }
    return win32::filetime_to_seconds(data.ftLastWriteTime);
}

Status set_mtime(const std::string& path, double seconds) {
    // FILETIME counts from 1601; anything before that, or not a number, has no form.
    constexpr double earliest = -11644473600.0;
    constexpr double latest = 910692730085.0;  // the last FILETIME the system accepts
    if (!std::isfinite(seconds) || seconds < earliest || seconds > latest) {
        return error_status(ERROR_INVALID_PARAMETER);
    }
    // Backup semantics let the same open reach a folder.
    Handle h(CreateFileW(wide_path(path).c_str(), FILE_WRITE_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h) {
        return last_error_status();
    }
    const FILETIME ft = win32::seconds_to_filetime(seconds);
    if (!SetFileTime(h.get(), nullptr, nullptr, &ft)) {
        return last_error_status();
    }
    return Status::success();
}

std::optional<bool> is_readonly(const std::string& path) {
    const DWORD attrs = attributes_of(wide_path(path));
    if (attrs == INVALID_FILE_ATTRIBUTES) {
        return std::nullopt;
    }
    return (attrs & FILE_ATTRIBUTE_READONLY) != 0;
}

Status set_readonly(const std::string& path, bool readonly) {
    const std::wstring wpath = wide_path(path);
    const DWORD attrs = attributes_of(wpath);
    if (attrs == INVALID_FILE_ATTRIBUTES) {
        return last_error_status();
    }
    DWORD next =
        readonly ? (attrs | FILE_ATTRIBUTE_READONLY) : (attrs & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    if (next == 0) {
        next = FILE_ATTRIBUTE_NORMAL;
    }
    if (next != attrs && !SetFileAttributesW(wpath.c_str(), next)) {
        return last_error_status();
    }
    return Status::success();
}

bool drive_exists(char letter) {
    if (letter >= 'a' && letter <= 'z') {
        letter = static_cast<char>(letter - 'a' + 'A');
    }
    if (letter < 'C' || letter > 'Z') {
        return false;
    }
    const wchar_t root[] = {static_cast<wchar_t>(letter), L':', L'\\', L'\0'};
    const UINT type = GetDriveTypeW(root);
    if (type == DRIVE_UNKNOWN || type == DRIVE_NO_ROOT_DIR) {
        return false;
    }
    // A drive without a medium (an empty card reader) must not bring up the system's
    // "insert a disk" box.
    DWORD old_mode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS, &old_mode);
    const bool found = has_attribute(attributes_of(root), FILE_ATTRIBUTE_DIRECTORY);
    SetThreadErrorMode(old_mode, nullptr);
    return found;
}

bool file_locked(const std::string& path) {
    const std::wstring wpath = wide_path(path);
    const DWORD attrs = attributes_of(wpath);
    if (attrs == INVALID_FILE_ATTRIBUTES || (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return false;
    }
    // Windows refuses the read-write open of a read-only file with access denied;
    // Wine running as root lets it through, so the attribute decides here.
    if ((attrs & FILE_ATTRIBUTE_READONLY) != 0) {
        return true;
    }
    Handle h(CreateFileW(wpath.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (h) {
        return false;
    }
    const DWORD code = GetLastError();
    return code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED;
}

namespace {

class Win32HeldFile final : public HeldFile {
public:
    explicit Win32HeldFile(Handle h) : h_(std::move(h)) {}
    Status append(std::string_view bytes) override { return write_all(h_.get(), bytes); }

private:
    Handle h_;
};

}  // namespace

std::unique_ptr<HeldFile> hold_file(const std::string& path) {
    // Read sharing only: readers get in, every other writer is refused.
    Handle h(CreateFileW(wide_path(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h) {
        return nullptr;
    }
    return std::make_unique<Win32HeldFile>(std::move(h));
}

namespace {

class Win32FileLock final : public FileLock {
public:
    explicit Win32FileLock(Handle h) : h_(std::move(h)) {}

private:
    Handle h_;  // closing it releases the lock
};

}  // namespace

// Opened without any sharing: every other open of the file, a second lock included,
// is refused with a sharing violation while the handle lives.
Outcome<std::unique_ptr<FileLock>> platform::try_lock_file(const std::string& path) {
    Handle h(CreateFileW(wide_path(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h) {
        return last_error_status();
    }
    return std::unique_ptr<FileLock>(std::make_unique<Win32FileLock>(std::move(h)));
}

std::string host_path(const std::string& path) {
    return path;
}

}  // namespace krv::os
