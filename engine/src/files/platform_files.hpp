// The few operating-system file calls standard C++ lacks: exclusive
// creation, syncing to disk, modes and owners, advisory locks, file
// identity and the standard descriptors. Every call here is POSIX; the rest
// of the engine stays standard C++.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace engine::platform {

struct FileFacts {
    bool regular = false;
    uint64_t size = 0;
    int64_t modified_ns = 0;
    uint64_t device = 0;
    uint64_t inode = 0;
    unsigned mode = 0;  // permission bits
    unsigned owner = 0;
    unsigned group = 0;
};

// The facts of what path names, links followed; false (errno set) when it
// cannot be examined, ENOENT when it does not exist.
bool facts_of(const std::string& path, FileFacts& out);
bool facts_of(int fd, FileFacts& out);
// False for a stream without a descriptor of its own.
bool facts_of(FILE* stream, FileFacts& out);

// Opened for reading without waiting for a writer (a FIFO never hangs the
// open); -1 with errno on failure.
int open_for_reading(const std::string& path);
// Creates a file that did not exist, never through a symbolic link, mode
// 0666 less the umask; -1 with errno (EEXIST when the name is taken).
int create_new(const std::string& path);
// Opens an existing file for locking, through a symbolic link only when
// follow_links is set.
int open_for_lock(const std::string& path, bool follow_links = false);

// Reads up to size bytes; 0 at the end, -1 with errno on failure.
long read_some(int fd, char* buffer, size_t size);
// Reads up to size bytes from offset, leaving the file position as it is;
// fewer only at the end of the file, -1 with errno on failure.
long read_at(int fd, char* buffer, size_t size, uint64_t offset);
// The stream's descriptor, or -1 for a stream without one.
int descriptor_of(FILE* stream);
bool write_all(int fd, const char* data, size_t size);
bool sync_to_disk(int fd);
// Gives fd the permission bits of like and, where the caller may, its owner.
bool take_mode_and_owner(int fd, const FileFacts& like);
bool close_file(int fd);
bool replace_file(const std::string& from, const std::string& to);
bool remove_file(const std::string& path);
// Cuts the file at path to its first size bytes.
bool cut_file(const std::string& path, uint64_t size);

// A non-blocking exclusive advisory lock; false with errno (EWOULDBLOCK
// when another holds it).
bool lock_exclusive(int fd);

unsigned long process_id();

// Opens /dev/null on whichever of descriptors 0, 1 and 2 is closed, so no
// file opened later takes the place of a console stream.
void make_standard_descriptors_valid();

}  // namespace engine::platform
