ngc DEMO_000
ngc DEMO_001
ngc DEMO_002
ngc DEMO_003
ngml DEMO
