#pragma once
// The session's user paths and their file "user_paths" in saved games: the path groups (the
// group orders of the path-group queue) and every path with its points and the indices of the
// groups that follow it.
#include <vector>

#include "gui/UserPath.h"

class Entity;
class GroupOrder;

class UserPaths {
 public:
  static constexpr size_t kGrowBy = 64;

  UserPaths() { paths.reserve(kGrowBy); }
  ~UserPaths() { DeleteAll(); }
  UserPaths(const UserPaths&) = delete;
  UserPaths& operator=(const UserPaths&) = delete;

  // 0, or -1 when the file cannot be written (the previous file then stays whole).
  int Save(const char* file) const;
  // 0; -1 the file cannot be read, -2 a structure error, -3 not exactly two blocks, -4 the first
  // block is not "path_group_list", -5 a wrong command or block. From -4 on the list and the
  // path-group queue have been emptied and keep what was built before the fault.
  int Load(const char* file);
  // Empties the list without deleting the paths.
  void Clear() { paths.clear(); }
  void DeleteAll();
  // Takes the path out of the list (not deleted); false when it was not there.
  bool Remove(UserPath* path);
  int Count() const { return static_cast<int>(paths.size()); }

  std::vector<UserPath*> paths;  // owned
};

// The session's one list.
UserPaths& theUserPaths();
