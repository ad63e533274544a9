#pragma once
// A file system of a few megabytes for tests of a disk that fills: a tmpfs
// of `bytes` mounted over `folder` (made when missing) while the object
// lives. Mounting needs the right to (root, or a user namespace); a test
// skips with error() when it is not given.

#include <QString>

#include <cstdint>

class small_file_system {
public:
    small_file_system(const QString& folder, int64_t bytes);
    ~small_file_system();
    small_file_system(const small_file_system&) = delete;
    small_file_system& operator=(const small_file_system&) = delete;

    bool mounted() const { return mounted_; }
    QString error() const { return error_; }

private:
    QString folder_;
    bool mounted_ = false;
    QString error_;
};
