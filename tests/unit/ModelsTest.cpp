#include <gtest/gtest.h>

#include "core/AnalysisTree.h"
#include "core/DetailList.h"

namespace ostrel {
namespace {

TEST(AnalysisTree, KeysAreUniqueAndOrderIsKept) {
    AnalysisTree tree;
    const int file = tree.AddNode(0, 0, "file", "Fileproperties", 3, 7);
    EXPECT_EQ(tree.AddNode(0, 0, "file", "again", 3, 7), 0);
    EXPECT_EQ(tree.AddNode(0, 0, "", "no key"), 0);
    EXPECT_EQ(tree.AddNode(99, 0, "x", "no such relative"), 0);
    tree.AddNode(0, 0, "sections", "Sections", 3, 7);
    const int sec1 = tree.AddNodeEx("sections", "sec1", ".text");
    EXPECT_EQ(sec1, tree.GetKeyNode("sec1"));
    tree.AddNodeEx("sections", "sec2", ".data", 10);
    tree.AddNodeEx("sections", "sec3", ".Bss", -1, -1, "1");
    EXPECT_EQ(tree.AddNodeEx("nothing", "x", "no parent"), 0);

    EXPECT_EQ(tree.Roots().size(), 2u);
    EXPECT_EQ(tree.GetNodeKey(file), "file");
    const int sec2 = tree.GetKeyNode("sec2");
    EXPECT_EQ(tree.Node(sec2).selected_image, 10) << "a given image is also the selected one";
    EXPECT_EQ(tree.Node(tree.GetKeyNode("sec1")).image, -1);
    EXPECT_EQ(tree.NodeTag(tree.GetKeyNode("sec3")), "1");
    EXPECT_EQ(tree.GetNodeKey(tree.NodeParent(sec2)), "sections");
    EXPECT_EQ(tree.NodeParent(file), 0);
    EXPECT_EQ(tree.GetKeyNode("missing"), 0);

    tree.ExpandEx("sections", true);
    std::vector<std::string> order;
    for (int h : tree.Children(tree.GetKeyNode("sections")))
        order.push_back(tree.Node(h).caption);
    EXPECT_EQ(order, (std::vector<std::string>{".Bss", ".data", ".text"}));
    EXPECT_EQ(tree.Row(tree.GetKeyNode("sec1")), 2);
    EXPECT_TRUE(tree.Node(tree.GetKeyNode("sections")).expanded);

    tree.Clear();
    EXPECT_EQ(tree.GetKeyNode("file"), 0);
    EXPECT_NE(tree.AddNode(0, 0, "file", "Fileproperties"), 0) << "keys are free again after Clear";
}

TEST(DetailList, RowsColumnsAndSorting) {
    DetailList list;
    list.SetInfoValueColumns();
    list.Add_Item_Ex("beta\t2");
    list.Add_Item_Ex("Alpha\t10\textra");
    list.Add_Item("gamma");
    list.Add_Item_Ex("alpha\t0x3");
    EXPECT_EQ(list.Field(2, 1), "") << "missing fields are empty";
    EXPECT_EQ(list.Field(1, 2), "extra");
    EXPECT_EQ(list.Field(99, 0), "");

    list.Sort(0);
    EXPECT_EQ(list.ItemText(0), "Alpha");
    EXPECT_EQ(list.ItemText(1), "alpha") << "the sort is stable and ignores case";
    EXPECT_EQ(list.ItemText(3), "gamma");

    list.Sort(1, true, SortType::Natural);
    EXPECT_EQ(list.SubItemText(0, 1), "2");
    EXPECT_EQ(list.SubItemText(1, 1), "0x3");
    EXPECT_EQ(list.SubItemText(2, 1), "10");
    EXPECT_EQ(list.SubItemText(3, 1), "") << "texts after numbers";

    list.Sort(0, false);
    EXPECT_EQ(list.ItemText(0), "gamma");
    list.RestoreInsertionOrder();
    EXPECT_EQ(list.ItemText(0), "beta");

    const auto generation = list.Generation();
    list.Reset();
    EXPECT_GT(list.Generation(), generation);
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(list.ColumnCount(), 0);
}

TEST(DetailList, SortIsByCharacterCodeOfLowerCasedText) {
    DetailList list;
    for (const char* s : {"_b", "Za", "a", "\xC3\xA4", "B"})
        list.Add_Item(s);
    list.Sort(0);
    std::vector<std::string> order;
    for (size_t i = 0; i < list.Count(); ++i)
        order.push_back(list.ItemText(i));
    EXPECT_EQ(order, (std::vector<std::string>{"_b", "a", "B", "Za", "\xC3\xA4"}));
}

}  // namespace
}  // namespace ostrel
