#pragma once

namespace korvella::server {

class Router;

// Each feature's routes live in their own routes_<feature>.cpp.
void registerHealthRoutes(Router& router);
void registerAuthRoutes(Router& router);
void registerUserRoutes(Router& router);
void registerExportRoutes(Router& router);
void registerAccountRoutes(Router& router);
void registerTaskRoutes(Router& router);
void registerTagRoutes(Router& router);
void registerProjectRoutes(Router& router);
void registerNoteRoutes(Router& router);
void registerGoalRoutes(Router& router);
void registerHabitRoutes(Router& router);
void registerEntityRoutes(Router& router);
void registerSearchRoutes(Router& router);
void registerAttachmentRoutes(Router& router);
void registerSyncRoutes(Router& router);
void registerRealtimeRoutes(Router& router);
void registerWeatherRoutes(Router& router);
void registerDateRoutes(Router& router);
void registerGoogleCalendarRoutes(Router& router);
void registerPeopleRoutes(Router& router);
void registerFilterRoutes(Router& router);
void registerFavoriteRoutes(Router& router);
void registerTestHookRoutes(Router& router);
void registerLinkRoutes(Router& router);
void registerMemoryRoutes(Router& router);
void registerKnowledgeRoutes(Router& router);
void registerGraphRoutes(Router& router);
void registerChatRoutes(Router& router);
void registerAnalyticsRoutes(Router& router);
// GET /api/v1/app/version (update_feed.cpp).
void registerUpdateRoutes(Router& router);
// The seed of histories for tests and benchmarks; registered with the other test hooks.
void registerAnalyticsTestHooks(Router& router);
// POST /__test/seed, a large account at once (account_seed.cpp); registered with the other test hooks.
void registerAccountSeedHook(Router& router);

} // namespace korvella::server
