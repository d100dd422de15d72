var brevixIndex = {
"lines": 37,
"pages": ["DEMO_000.html","DEMO_001.html","DEMO_002.html","DEMO_003.html"],
"names": ["DEMO_000","DEMO_001","DEMO_002","DEMO_003"],
"words": ["12"],
"lineShards": [0]
};
