/*
 * Tests the layer tree, where each set keeps two pages of child maps: a back page that edits go to
 * and a fore page that passes draw from. Commit makes the back page the fore page. After that both
 * pages share one map until the next edit copies it. Dotted ids walk or build nested containers,
 * and edits that would form a cycle or go past kMaxDepth are refused. The later tests cover the
 * order of the draw and update passes, per-page dirtiness, tween finishing and stopping through
 * ITweenControl, and suspending dragging across the tree.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DisplayTestUtil.h"
#include "display/tree/COrvintaLayer.h"

namespace orvinta {
namespace {

using test::CRecordingLayer;

// Builds a root with a null first argument and the given text mode; the mode decides where dotted
// paths split, so a Shift_JIS lead byte followed by 0x2E stays one id.
std::shared_ptr<COrvintaLayer> NewRoot(ETextMode mode = Sjis) {
    return std::make_shared<COrvintaLayer>(nullptr, mode);
}

// Returns the ids in the map's own iteration order, which follows CLayerIdLess, so the lists
// compared below are already in layer order.
std::vector<std::string> Ids(const CLayerSet::TChildMap& m) {
    std::vector<std::string> out;
    for (const auto& [id, child] : m)
        out.push_back(id);
    return out;
}

TEST(LayerSetPages, ChildMapsAreCopiedOnTheFirstChangeAndSharedAfterCommit) {
    auto root = NewRoot();
    auto bg = std::make_shared<CLayer>(nullptr);
    // SetChild only edits the back page; the fore page stays empty until Commit.
    ASSERT_TRUE(root->SetChild("bg", bg));
    EXPECT_TRUE(root->GetForeChildren().empty());
    EXPECT_EQ(Ids(root->GetBackChildren()), std::vector<std::string>{"bg"});

    root->Commit();
    // Both getters return the very same map object after a commit, which shows the pages share one
    // map rather than holding two equal copies.
    EXPECT_EQ(&root->GetForeChildren(), &root->GetBackChildren());
    EXPECT_EQ(Ids(root->GetForeChildren()), std::vector<std::string>{"bg"});

    auto chara = std::make_shared<CLayer>(nullptr);
    // The first edit after a commit copies the shared map for the back page, so the fore page
    // still lists only "bg".
    ASSERT_TRUE(root->SetChild("chara", chara));
    EXPECT_EQ(Ids(root->GetForeChildren()), std::vector<std::string>{"bg"});
    EXPECT_EQ(Ids(root->GetBackChildren()), (std::vector<std::string>{"bg", "chara"}));
    // The pages share the unchanged child object.
    EXPECT_EQ(root->GetForeChildren().at("bg"), root->GetBackChildren().at("bg"));

    // Added and removed again before the commit: never shown.
    ASSERT_TRUE(root->SetChild("ghost", std::make_shared<CLayer>(nullptr)));
    // A null child removes the id; "ghost" is added and removed on the back page alone, so the
    // fore page never lists it.
    ASSERT_TRUE(root->SetChild("ghost", nullptr));
    ASSERT_TRUE(root->SetChild("bg", nullptr));
    root->Commit();
    EXPECT_EQ(Ids(root->GetForeChildren()), std::vector<std::string>{"chara"});
    // A count of 1 means only the local bg pointer is left: neither the committed map nor the old
    // fore map still holds it.
    EXPECT_EQ(bg.use_count(), 1); // no page holds the removed layer any more
}

TEST(LayerSetPages, PropertySettersShowAtOnceWhileTheBackObjectWaitsForTheCommit) {
    auto root = NewRoot();
    auto a = NewRoot();
    ASSERT_TRUE(root->SetChild("a", a));
    root->Commit();

    // Asking for the back object of a committed layer splits it from the fore object; the next
    // check shows a second call returns the same object rather than splitting again.
    std::shared_ptr<IDisplayObject> back = a->GetBackObject();
    ASSERT_NE(back, a->GetForeObject());
    EXPECT_EQ(a->GetBackObject(), back); // separated once

    // A setter on the layer writes both objects, so the new value shows without a commit.
    a->SetLeft(5); // through the layer set: both pages
    EXPECT_FLOAT_EQ(a->GetForeObject()->GetLeft(), 5);
    EXPECT_FLOAT_EQ(back->GetLeft(), 5);

    // Writing the back object directly leaves the fore object as it was; GetTop reads the fore
    // object and stays 0 until the commit.
    back->SetTop(7); // only the back page
    EXPECT_FLOAT_EQ(a->GetTop(), 0);
    // Committing the parent also commits a, which makes the back object the displayed one.
    root->Commit(); // commits the child too
    EXPECT_FLOAT_EQ(a->GetTop(), 7);
    EXPECT_EQ(a->GetForeObject(), back);

    // Without a back page the back object is the displayed one.
    auto b = NewRoot();
    // With no back page, edits have nowhere to wait, so back and fore are one object.
    b->SetNoBackPage(true);
    EXPECT_EQ(b->GetBackObject(), b->GetForeObject());
}

TEST(LayerSetPaths, DottedPathsCreateContainersOfTheSameClassAndStopAtContent) {
    auto root = NewRoot();
    auto leaf = std::make_shared<CLayer>(nullptr);
    // "a" does not exist yet, so a container of the root's own class is made for it on the way.
    ASSERT_TRUE(root->SetChild("a.b", leaf));
    auto a = std::dynamic_pointer_cast<COrvintaLayer>(root->Find("a"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->GetKind(), CLayerSet::kContainer);
    EXPECT_EQ(root->Find("a.b"), leaf);
    // "a.b" is a plain CLayer, so the path cannot go further and Find returns null.
    EXPECT_EQ(root->Find("a.b.c"), nullptr); // through an image layer
    EXPECT_EQ(root->Find("x.b"), nullptr);

    auto image = NewRoot();
    // Content makes image a content layer; the SetChild through it below fails and leaves its
    // child map empty.
    image->SetLayerContent(std::make_shared<CLayer>(nullptr));
    ASSERT_TRUE(root->SetChild("a.img", image));
    EXPECT_FALSE(root->SetChild("a.img.c", std::make_shared<CLayer>(nullptr)));
    EXPECT_EQ(root->Find("a.img.c"), nullptr);
    EXPECT_EQ(image->GetBackChildren().size(), 0u);

    // Removing a missing nested path creates nothing.
    EXPECT_TRUE(root->SetChild("none.x", nullptr));
    EXPECT_EQ(root->Find("none"), nullptr);

    // A Shift_JIS id whose trail byte is '.' is one id.
    ASSERT_TRUE(root->SetChild("\x81\x2E", leaf));
    EXPECT_EQ(root->Find("\x81\x2E"), leaf);
    EXPECT_EQ(root->Find("\x81"), nullptr);
}

TEST(LayerSetPaths, CyclesAndRunawayDepthsAreRefused) {
    auto root = NewRoot();
    ASSERT_TRUE(root->SetChild("a.b", std::make_shared<CLayer>(nullptr)));
    auto a = std::dynamic_pointer_cast<CLayerSet>(root->Find("a"));
    // Putting root under its own descendant would make a cycle; the next two calls refuse the
    // self-parent case and a case where a would be its own child.
    EXPECT_FALSE(a->SetChild("loop", root));
    EXPECT_FALSE(root->SetChild("self", root));
    EXPECT_FALSE(root->SetChild("a.again", a));

    // The loop makes a path with one more segment than kMaxDepth allows.
    std::string deep = "n";
    for (int i = 0; i < CLayerSet::kMaxDepth; ++i)
        deep += ".n";
    EXPECT_FALSE(root->SetChild(deep, std::make_shared<CLayer>(nullptr)));
    // The refused deep set leaves nothing behind, not even its first container.
    EXPECT_EQ(root->Find("n"), nullptr);
}

TEST(LayerSetPasses, DrawIsBottomFirstUpdateTopFirstAndEachPassWalksItsPage) {
    // Each CRecordingLayer appends "d:" or "u:" plus its id to the shared log when it is drawn or
    // updated.
    auto log = std::make_shared<std::vector<std::string>>();
    auto root = NewRoot();
    for (const char* id : {"10", "2", "-1"})
        ASSERT_TRUE(root->SetChild(id, std::make_shared<CRecordingLayer>(id, log)));
    // Update and Draw walk the fore page, which is empty before the commit; DrawBackPage walks the
    // back page.
    root->Update(CMatrix2D(), 1.0f);
    root->Draw(CMatrix2D(), 1.0f);
    EXPECT_TRUE(log->empty()); // nothing on the fore page yet
    root->DrawBackPage(CMatrix2D(), 1.0f);
    // Integer ids order by value, so "-1" is drawn first even though "10" sorts before "2" as
    // bytes.
    EXPECT_EQ(*log, (std::vector<std::string>{"d:-1", "d:2", "d:10"}));

    root->Commit();
    log->clear();
    root->Update(CMatrix2D(), 1.0f);
    root->Draw(CMatrix2D(), 1.0f);
    // Update visits children top first (the reverse of draw order), and Draw visits them bottom
    // first.
    EXPECT_EQ(*log, (std::vector<std::string>{"u:10", "u:2", "u:-1", "d:-1", "d:2", "d:10"}));

    // A hidden container skips its subtree; xscale 0 too.
    log->clear();
    // An xscale of 0 on the root skips its whole subtree in both passes, just as hiding it would.
    root->SetXScale(0);
    root->Update(CMatrix2D(), 1.0f);
    root->Draw(CMatrix2D(), 1.0f);
    EXPECT_TRUE(log->empty());
}

TEST(LayerSetPasses, TreeDirtinessFollowsTheChildrenOfThatPage) {
    auto root = NewRoot();
    auto child = NewRoot();
    auto leaf = std::make_shared<CLayer>(nullptr);
    ASSERT_TRUE(child->SetChild("leaf", leaf));
    ASSERT_TRUE(root->SetChild("c", child));
    root->Commit();
    // Each pass is followed by CommitDirty, so that the dirty check starts clean after every
    // frame.
    auto frame = [&] {
        root->Update(CMatrix2D(), 1.0f);
        root->CommitDirty();
        root->Draw(CMatrix2D(), 1.0f);
        root->CommitDirty();
    };
    frame();
    EXPECT_FALSE(root->IsTreeDirty(false));
    leaf->SetAlpha(0.5f);
    // A property change on a grandchild marks the tree from the root down.
    EXPECT_TRUE(root->IsTreeDirty(false));
    frame();
    EXPECT_FALSE(root->IsTreeDirty(false));
    // A change on the back page only.
    ASSERT_TRUE(child->SetChild("new", std::make_shared<CLayer>(nullptr)));
    EXPECT_FALSE(root->IsTreeDirty(false));
    EXPECT_TRUE(root->IsTreeDirty(true));
}

// Records every call in order; onFinish lets a test act inside FinishTween the way a completion
// handler would.
class CFakeTweens : public ITweenControl {
public:
    std::vector<std::string> calls;
    std::function<void(int)> onFinish;
    void StopTween(int id) override { calls.push_back("stop " + std::to_string(id)); }
    void FinishTween(int id) override {
        calls.push_back("finish " + std::to_string(id));
        if (onFinish)
            onFinish(id);
    }
};

TEST(OrvintaLayer, TweensAreStoppedOrFinishedOnceAndNewOnesSurvive) {
    auto tweens = std::make_shared<CFakeTweens>();
    auto services = std::make_shared<TLayerServices>();
    services->tweens = tweens;
    auto layer = std::make_shared<COrvintaLayer>(nullptr, Sjis, services);
    layer->RegisterTween(3);
    layer->RegisterTween(1);
    // A completion that chains a new tween on the same layer.
    tweens->onFinish = [&](int id) {
        if (id == 3)
            layer->RegisterTween(7);
    };
    // The registered ids are finished in ascending order (1, then 3). Tween 7, registered while 3
    // finishes, is neither finished in this call nor dropped from the set.
    layer->FinishTweens();
    EXPECT_EQ(tweens->calls, (std::vector<std::string>{"finish 1", "finish 3"}));
    EXPECT_EQ(layer->GetTweens(), std::set<int>{7});
    tweens->calls.clear();
    // The second StopTweens makes no call, so the first one emptied the tween set.
    layer->StopTweens();
    layer->StopTweens();
    EXPECT_EQ(tweens->calls, std::vector<std::string>{"stop 7"});

    // Containers created for dotted paths share the services.
    ASSERT_TRUE(layer->SetChild("a.b", std::make_shared<CLayer>(nullptr)));
    auto a = std::dynamic_pointer_cast<COrvintaLayer>(layer->Find("a"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->GetServices(), services);
}

TEST(OrvintaLayer, SuspendDraggingRestoresExactlyTheDraggableLayers) {
    auto root = NewRoot();
    auto drag = std::make_shared<CLayer>(nullptr);
    drag->SetDraggable(true);
    auto still = std::make_shared<CLayer>(nullptr);
    auto wrapped = NewRoot();
    auto content = std::make_shared<CLayer>(nullptr);
    content->SetDraggable(true);
    wrapped->SetLayerContent(content);
    ASSERT_TRUE(root->SetChild("a.drag", drag));
    ASSERT_TRUE(root->SetChild("still", still));
    ASSERT_TRUE(root->SetChild("w", wrapped));
    // Suspending clears draggable flags through containers and layer content. Resuming sets only
    // the layers that were draggable before, so "still" stays off.
    root->SuspendDragging(true);
    EXPECT_FALSE(drag->GetDraggable());
    EXPECT_FALSE(content->GetDraggable());
    root->SuspendDragging(false);
    EXPECT_TRUE(drag->GetDraggable());
    EXPECT_TRUE(content->GetDraggable());
    EXPECT_FALSE(still->GetDraggable());
}

} // namespace
} // namespace orvinta
