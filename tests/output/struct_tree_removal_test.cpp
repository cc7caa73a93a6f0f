// Taking emptied elements out of a structure tree: those left without kids
// go, and with them each parent they leave empty, however many kids of one
// parent go at once and however often a parent names one kid; the rest
// keep their order, their parents and their parent-tree entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "output/struct_tree.h"

using namespace ZADADU;

namespace {

CStructElement* AddElement(CStructTreeRoot& root, StructNode* parent, const char* type) {
  root.elements.push_back(std::make_unique<CStructElement>());
  CStructElement* e = root.elements.back().get();
  e->parent = parent;
  e->type.Set(type, static_cast<uint32_t>(std::char_traits<char>::length(type)), false);
  if (parent == &root) root.kids.push_back(e);
  else static_cast<CStructElement*>(parent)->kids.Push(new CStructElementKid(e));
  return e;
}

std::vector<const CStructElement*> KidElements(const CStructElement& e) {
  std::vector<const CStructElement*> out;
  for (const StructKid* kid : e.kids)
    if (kid->kind == StructKid::kElement) out.push_back(static_cast<const CStructElementKid*>(kid)->element);
  return out;
}

}  // namespace

TEST(StructTreeRemoval, ManyKidsOfOneParentGoInOnePass) {
  // Document holds a P with its MCID and a Sect of 100000 P that lost
  // theirs; a second Sect keeps every other P.
  CStructTreeRoot root(0);
  CStructElement* document = AddElement(root, &root, "Document");
  CStructElement* kept = AddElement(root, document, "P");
  kept->kids.Push(new CMarkedContentId(0));
  CStructElement* sect = AddElement(root, document, "Sect");
  CStructElement* mixed = AddElement(root, document, "Sect");
  std::vector<CStructElement*> emptied;
  for (int i = 0; i < 100000; ++i) emptied.push_back(AddElement(root, sect, "P"));
  std::vector<const CStructElement*> staying;
  for (int i = 0; i < 1000; ++i) {
    CStructElement* p = AddElement(root, mixed, "P");
    if (i % 2 == 0) {
      emptied.push_back(p);
    } else {
      p->kids.Push(new CMarkedContentId(i));
      staying.push_back(p);
    }
  }
  auto entry = std::make_unique<ParentTreeContentEntry>();
  entry->elements = {kept, emptied.front()};
  root.parentTree.push_back(std::move(entry));
  auto lost = std::make_unique<ParentTreeContentEntry>();
  lost->key = 1;
  lost->elements = {emptied[1], emptied[2]};
  root.parentTree.push_back(std::move(lost));

  const std::unordered_set<const CStructElement*> gone = root.RemoveEmptied(emptied);
  EXPECT_EQ(gone.size(), 100000u + 500u + 1u);
  EXPECT_EQ(gone.count(sect), 1u);
  EXPECT_EQ(root.elements.size(), 1u + 1u + 1u + 500u);
  EXPECT_EQ(KidElements(*document), (std::vector<const CStructElement*>{kept, mixed}));
  EXPECT_EQ(KidElements(*mixed), staying);
  // The entry of a stream left without elements goes; the other keeps its
  // slot, emptied.
  ASSERT_EQ(root.parentTree.size(), 1u);
  const auto* left = static_cast<const ParentTreeContentEntry*>(root.parentTree[0].get());
  EXPECT_EQ(left->elements, (std::vector<CStructElement*>{kept, nullptr}));
}

TEST(StructTreeRemoval, AParentNamingAKidTwiceGoesWithIt) {
  // Div 0 names Div 1 twice, down to a P that lost its kids, at 30 levels;
  // a Div naming the P once beside a kept P stays.
  CStructTreeRoot root(0);
  std::vector<CStructElement*> divs{AddElement(root, &root, "Div")};
  for (int i = 1; i < 30; ++i) {
    divs.push_back(AddElement(root, divs.back(), "Div"));
    divs[divs.size() - 2]->kids.Push(new CStructElementKid(divs.back()));
  }
  CStructElement* p = AddElement(root, divs.back(), "P");
  divs.back()->kids.Push(new CStructElementKid(p));
  CStructElement* other = AddElement(root, &root, "Div");
  other->kids.Push(new CStructElementKid(p));
  CStructElement* kept = AddElement(root, other, "P");
  kept->kids.Push(new CMarkedContentId(0));

  const std::unordered_set<const CStructElement*> gone = root.RemoveEmptied({p});
  EXPECT_EQ(gone.size(), 31u);
  EXPECT_EQ(root.kids, (std::vector<CStructElement*>{other}));
  EXPECT_EQ(KidElements(*other), (std::vector<const CStructElement*>{kept}));
  EXPECT_EQ(kept->parent, other);
  // An element that still holds kids is not taken out.
  EXPECT_TRUE(root.RemoveEmptied({kept, other}).empty());
}

TEST(StructTreeRemoval, ADeepChainGoesInLinearTime) {
  // Document holds a chain of 200000 Sect down to a P that lost its kids,
  // and P kept beside it whose /P names Sect at several depths (as a file
  // may): each takes Document. Walking up the gone chain once for each
  // element under it would not end within the test's time.
  constexpr int kDepth = 200000;
  CStructTreeRoot root(0);
  CStructElement* document = AddElement(root, &root, "Document");
  std::vector<CStructElement*> chain{AddElement(root, document, "Sect")};
  for (int i = 1; i < kDepth; ++i) chain.push_back(AddElement(root, chain.back(), "Sect"));
  CStructElement* p = AddElement(root, chain.back(), "P");
  std::vector<CStructElement*> kept;
  for (int depth : {kDepth - 1, kDepth / 2, 0, kDepth - 1}) {
    CStructElement* k = AddElement(root, document, "P");
    k->kids.Push(new CMarkedContentId(static_cast<int32_t>(kept.size())));
    k->parent = chain[depth];
    kept.push_back(k);
  }
  // Innermost first, as an import may list them: outermost first, each
  // ancestor would already name the one that stays.
  std::reverse(root.elements.begin(), root.elements.end());

  const std::unordered_set<const CStructElement*> gone = root.RemoveEmptied({p});
  EXPECT_EQ(gone.size(), static_cast<size_t>(kDepth) + 1u);
  EXPECT_EQ(root.elements.size(), 1u + kept.size());
  EXPECT_EQ(KidElements(*document), std::vector<const CStructElement*>(kept.begin(), kept.end()));
  for (const CStructElement* k : kept) EXPECT_EQ(k->parent, document);
  EXPECT_EQ(document->parent, &root);
}

TEST(StructTreeRemoval, GoneElementsNamingEachOtherByPLeaveTheRoot) {
  // A P that lost its kids names, by /P, a Div listing it whose /P names
  // the P: both go, and a kept P whose /P names the Div takes the root.
  CStructTreeRoot root(0);
  CStructElement* div = AddElement(root, &root, "Div");
  CStructElement* p = AddElement(root, div, "P");
  div->parent = p;
  root.kids.clear();
  CStructElement* kept = AddElement(root, &root, "P");
  kept->kids.Push(new CMarkedContentId(0));
  kept->parent = div;

  const std::unordered_set<const CStructElement*> gone = root.RemoveEmptied({p});
  EXPECT_EQ(gone.size(), 2u);
  EXPECT_EQ(root.kids, (std::vector<CStructElement*>{kept}));
  EXPECT_EQ(kept->parent, &root);
}
