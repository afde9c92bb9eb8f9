/*
 * Checks normalize_catalog on small catalogs built from two projects, alpha and beta, and one
 * unowned folder "Raw". The tests cover who inherits the folder, when it is kept or dropped, which
 * takes move, and that a second run reports no change.
 */
#include "corv/project/catalog_repair.hpp"

#include <gtest/gtest.h>

#include "corv/project/catalog_library.hpp"

namespace corv::project {
namespace {

NamedProject project(std::string id) {
  NamedProject p;
  p.id = std::move(id);
  p.name = p.id;
  return p;
}

// Projects alpha and beta, and one shared folder "Raw" (folder-1).
Catalog shared_folder_catalog() {
  Catalog c;
  // With seq at 10, the first folder a repair creates gets the id folder-11, as the expectations
  // below assume.
  c.seq = 10;
  c.projects.push_back(project("alpha"));
  c.projects.push_back(project("beta"));
  c.folders.push_back(LibraryFolder{"folder-1", "Raw", ""});
  return c;
}

void add_row(Catalog& c, std::string path, std::string folder, std::string project) {
  LibraryRow row;
  row.path = std::move(path);
  row.folder_id = std::move(folder);
  row.project_id = std::move(project);
  c.rows.push_back(std::move(row));
}

std::string folder_of(Catalog& c, std::string_view path) { return catalog_row(c, path)->folder_id; }

TEST(CatalogRepair, ARepairedCatalogIsLeftAlone) {
  Catalog c = shared_folder_catalog();
  add_row(c, "free.mp4", "folder-1", "");  // a take of no project keeps the shared folder
  // There is no project take to split and no listed name, so the first run reports no change.
  EXPECT_EQ(normalize_catalog(c), false);
  c.projects[0].folders.push_back("Cuts");
  // Listing "Cuts" for alpha, which owns no such folder, makes the listed-name pass create
  // folder-11.
  EXPECT_EQ(normalize_catalog(c), true);
  EXPECT_EQ(c.folders.back(), (LibraryFolder{"folder-11", "Cuts", "alpha"}));
  // A run over a catalog that is already repaired must report false.
  EXPECT_EQ(normalize_catalog(c), false);
}

TEST(CatalogRepair, SharedFolderGoesToTheFirstProjectAndTheOthersGetTheirOwn) {
  Catalog c = shared_folder_catalog();
  // beta's take is added first, yet sorting still hands folder-1 to alpha.
  add_row(c, "b.mp4", "folder-1", "beta");
  add_row(c, "a.mp4", "folder-1", "alpha");
  EXPECT_EQ(normalize_catalog(c), true);
  EXPECT_EQ(c.folders, (std::vector<LibraryFolder>{{"folder-1", "Raw", "alpha"}, {"folder-11", "Raw", "beta"}}));
  EXPECT_EQ(folder_of(c, "a.mp4"), "folder-1");
  EXPECT_EQ(folder_of(c, "b.mp4"), "folder-11");
  EXPECT_EQ(c.projects[0].folders, std::vector<std::string>{"Raw"});
  EXPECT_EQ(c.projects[1].folders, std::vector<std::string>{"Raw"});
  EXPECT_EQ(normalize_catalog(c), false);
}

TEST(CatalogRepair, ExistingProjectFoldersAndOrphans) {
  {  // beta already has its own "Raw": no new folder
    Catalog c = shared_folder_catalog();
    c.folders.push_back(LibraryFolder{"folder-5", "Raw", "beta"});
    add_row(c, "a.mp4", "folder-1", "alpha");
    add_row(c, "b.mp4", "folder-1", "beta");
    EXPECT_EQ(normalize_catalog(c), true);
    EXPECT_EQ(folder_of(c, "b.mp4"), "folder-5");
    // seq is unchanged, which shows that beta's existing folder-5 was reused and no new folder was
    // made.
    EXPECT_EQ(c.seq, 10u);
  }
  {  // a take of a project that is gone keeps the shared folder alive
    Catalog c = shared_folder_catalog();
    add_row(c, "a.mp4", "folder-1", "alpha");
    add_row(c, "gone.mp4", "folder-1", "deleted");
    EXPECT_EQ(normalize_catalog(c), true);
    EXPECT_EQ(folder_of(c, "gone.mp4"), "folder-1");
    // Because an orphan is present, alpha moves out to a new folder even though it is the first
    // project.
    EXPECT_EQ(folder_of(c, "a.mp4"), "folder-11");
    EXPECT_EQ(c.folders[0], (LibraryFolder{"folder-1", "Raw", ""}));
  }
  {  // every take moves into alpha's own folder, so the shared one goes
    Catalog c = shared_folder_catalog();
    c.folders.push_back(LibraryFolder{"folder-5", "Raw", "alpha"});
    add_row(c, "a.mp4", "folder-1", "alpha");
    EXPECT_EQ(normalize_catalog(c), true);
    // folder-1 is erased because no take refers to it after the move.
    EXPECT_EQ(c.folders, (std::vector<LibraryFolder>{{"folder-5", "Raw", "alpha"}}));
  }
  {  // a trashed take counts like a live one
    Catalog c = shared_folder_catalog();
    LibraryRow row;
    row.path = "t.mp4";
    row.folder_id = "folder-1";
    row.project_id = "alpha";
    // The take exists only as a trashed row, yet it still makes alpha the owner of folder-1.
    c.trash.push_back(TrashEntry{"trash-3", "take", "t.mp4", std::nullopt, row, std::nullopt});
    EXPECT_EQ(normalize_catalog(c), true);
    EXPECT_EQ(c.folders[0].project_id, "alpha");
  }
}

TEST(CatalogRepair, ABlankListedFolderNameFailsTheLoad) {
  Catalog c = shared_folder_catalog();
  c.projects[1].folders.push_back("  ");
  // The error from creating a blank-named folder comes back from normalize_catalog unchanged.
  EXPECT_EQ(normalize_catalog(c), std::unexpected(std::string("a folder needs a name")));
}

TEST(CatalogRepair, APaddedListedNameCountsAsAChangeEveryTime) {
  Catalog c = shared_folder_catalog();
  c.projects[0].folders.push_back(" Raw ");
  EXPECT_EQ(normalize_catalog(c), true);
  // This is a snapshot after the first run; the second run must leave the folder list exactly as
  // it is.
  auto folders = c.folders;
  EXPECT_EQ(normalize_catalog(c), true);  // finds the trimmed folder again, creating nothing
  EXPECT_EQ(c.folders, folders);
}

}  // namespace
}  // namespace corv::project
